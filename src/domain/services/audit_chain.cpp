#include "domain/services/audit_chain.h"

#include "domain/models/row_fields.h"
#include "platform/crypto/digest.h"
#include "platform/json/json.h"

#include <unordered_map>

namespace korvane {
namespace {

std::string key(const QString &hash)
{
    return hash.toStdString();
}

} // namespace

QByteArray AuditChain::canonicalText(const AuditEvent &event)
{
    Json canonical = Json::object();
    canonical["id"] = event.id();
    canonical["event_type"] = event.eventType();
    canonical["entity_type"] = event.entityType();
    canonical["entity_id"] = row::optionalJson(event.entityId());
    canonical["user_id"] = row::optionalJson(event.userId());
    canonical["user_name"] = row::optionalJson(event.userName());
    canonical["old_value"] = row::optionalJson(event.oldValue());
    canonical["new_value"] = row::optionalJson(event.newValue());
    canonical["timestamp"] = event.timestamp().toUtc().toIso8601();
    canonical["device_id"] = row::optionalJson(event.deviceId());
    canonical["notes"] = row::optionalJson(event.notes());
    canonical["previous_hash"] = row::optionalJson(event.previousHash());
    const std::string text = json::dump(canonical);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString AuditChain::recordHash(const AuditEvent &event)
{
    return crypto::toHex(crypto::sha256(canonicalText(event)));
}

bool AuditChain::verify(const std::vector<AuditEvent> &events, const QSet<QString> &anchors)
{
    if (events.empty())
        return true;
    std::unordered_map<std::string, std::size_t> byHash;
    std::unordered_map<std::string, std::size_t> byPrevious;
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const AuditEvent &event = events[i];
        if (!event.recordHash() || event.recordHash() != recordHash(event))
            return false;
        if (!byHash.emplace(key(*event.recordHash()), i).second)
            return false;
        if (!event.previousHash() || anchors.contains(*event.previousHash())) {
            if (start)
                return false; // a second start: rows before it were removed or it was planted
            start = i;
        } else if (!byPrevious.emplace(key(*event.previousHash()), i).second) {
            return false; // two events follow the same one
        }
    }
    if (!start)
        return false;
    std::size_t reached = 1;
    std::size_t current = *start;
    for (;;) {
        const auto next = byPrevious.find(key(*events[current].recordHash()));
        if (next == byPrevious.end())
            break;
        current = next->second;
        if (++reached > events.size())
            return false;
    }
    return reached == events.size();
}

} // namespace korvane
