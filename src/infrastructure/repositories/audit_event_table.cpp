#include "infrastructure/repositories/audit_event_table.h"

#include "domain/services/audit_chain.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "platform/errors/type_error.h"

namespace korvane {
namespace {

const QString kAuditTable = QStringLiteral("audit_events");
const QString kChained = QStringLiteral("record_hash IS NOT NULL AND record_hash != ''");

QString auditText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<QString>() : QString();
}

std::vector<AuditEvent> auditRead(const Rows &rows)
{
    std::vector<AuditEvent> events;
    events.reserve(rows.size());
    for (const Json &row : rows)
        events.push_back(AuditEvent::fromMap(row));
    return events;
}

} // namespace

AuditEvent AuditEventTable::held(const AuditEvent &event) const
{
    AuditEvent::Fields f = event.fields();
    f.timestamp = f.timestamp.toUtc();
    if (m_form == Form::coreNext) {
        // Whole milliseconds and a text entity id are all the Core Next columns keep.
        f.timestamp = AuditTimestamp(f.timestamp.dateTime());
        f.entityId = f.entityId.value_or(QString());
    }
    return AuditEvent(std::move(f));
}

Json AuditEventTable::row(const AuditEvent &event) const
{
    Json values = event.toMap();
    if (m_form == Form::coreNext)
        values["timestamp"] = event.timestamp().dateTime().toMSecsSinceEpoch();
    return values;
}

Json AuditEventTable::bound(const AuditTimestamp &time) const
{
    if (m_form == Form::coreNext)
        return time.dateTime().toMSecsSinceEpoch();
    return time.toUtc().toIso8601();
}

template<class Store>
AuditEvent AuditEventTable::append(Store &store, const AuditEvent &event) const
{
    const AuditEvent kept = held(event);
    const Rows last = store.query(kAuditTable,
                                  { .columns = { QStringLiteral("record_hash") },
                                    .where = kChained,
                                    .orderBy = QStringLiteral("rowid DESC"),
                                    .limit = 1 });
    std::optional<QString> previous;
    if (!last.empty())
        previous = last.front().at("record_hash").get<QString>();
    const AuditEvent linked = kept.copyWithHashes(previous, std::nullopt);
    const AuditEvent stored = linked.copyWithHashes(previous, AuditChain::recordHash(linked));
    store.insert(kAuditTable, row(stored), ConflictAlgorithm::abort);
    return stored;
}

template<class Store>
std::vector<AuditEvent> AuditEventTable::events(Store &store,
                                                const std::optional<QString> &eventType,
                                                const std::optional<AuditTimestamp> &from,
                                                const std::optional<AuditTimestamp> &to) const
{
    QStringList conditions;
    SqlArgs args;
    if (eventType && !eventType->isEmpty()) {
        conditions.append(QStringLiteral("event_type = ?"));
        args.push_back(*eventType);
    }
    if (from) {
        conditions.append(QStringLiteral("timestamp >= ?"));
        args.push_back(bound(*from));
    }
    if (to) {
        conditions.append(QStringLiteral("timestamp <= ?"));
        args.push_back(bound(*to));
    }
    return auditRead(store.query(kAuditTable,
                                 { .where = conditions.join(QStringLiteral(" AND ")),
                                   .whereArgs = args,
                                   .orderBy = QStringLiteral("timestamp DESC") }));
}

template<class Store>
std::vector<AuditEvent> AuditEventTable::search(Store &store, const QString &query) const
{
    const QString pattern = QLatin1Char('%') + query + QLatin1Char('%');
    return auditRead(store.query(
            kAuditTable,
            { .where = QStringLiteral("user_name LIKE ? OR notes LIKE ? OR entity_id LIKE ? OR "
                                      "event_type LIKE ? OR entity_type LIKE ?"),
              .whereArgs = { pattern, pattern, pattern, pattern, pattern },
              .orderBy = QStringLiteral("timestamp DESC") }));
}

template<class Store>
bool AuditEventTable::verify(Store &store, const QSet<QString> &copied) const
{
    // Which rows are this file's own and chained, in the order they were written.
    QSet<QString> anchors;
    QSet<QString> own;
    bool begun = false;
    for (const Json &row : store.rawQuery(
                 QStringLiteral("SELECT id, record_hash FROM audit_events ORDER BY rowid"), {})) {
        const QString id = auditText(row, "id");
        const QString hash = auditText(row, "record_hash");
        if (copied.contains(id)) {
            if (!hash.isEmpty())
                anchors.insert(hash);
        } else if (!hash.isEmpty()) {
            begun = true;
            own.insert(id);
        } else if (begun) {
            // Slipped in past the hashing writer after the chain began.
            return false;
        }
    }
    try {
        std::vector<AuditEvent> chain;
        for (AuditEvent &event : auditRead(store.query(kAuditTable, { .where = kChained }))) {
            if (own.contains(event.id()))
                chain.push_back(std::move(event));
        }
        return AuditChain::verify(chain, anchors);
    } catch (const TypeError &) {
        return false; // a chained row whose columns have the wrong kind was altered
    }
}

template<class Store>
QSet<QString> AuditEventTable::ids(Store &store) const
{
    QSet<QString> ids;
    for (const Json &row : store.rawQuery(QStringLiteral("SELECT id FROM audit_events"), {}))
        ids.insert(auditText(row, "id"));
    return ids;
}

template AuditEvent AuditEventTable::append(DbGateway &, const AuditEvent &) const;
template AuditEvent AuditEventTable::append(DbExecutor &, const AuditEvent &) const;
template std::vector<AuditEvent>
AuditEventTable::events(DbGateway &,
                        const std::optional<QString> &,
                        const std::optional<AuditTimestamp> &,
                        const std::optional<AuditTimestamp> &) const;
template std::vector<AuditEvent>
AuditEventTable::events(DbExecutor &,
                        const std::optional<QString> &,
                        const std::optional<AuditTimestamp> &,
                        const std::optional<AuditTimestamp> &) const;
template std::vector<AuditEvent> AuditEventTable::search(DbGateway &, const QString &) const;
template std::vector<AuditEvent> AuditEventTable::search(DbExecutor &, const QString &) const;
template bool AuditEventTable::verify(DbGateway &, const QSet<QString> &) const;
template bool AuditEventTable::verify(DbExecutor &, const QSet<QString> &) const;
template QSet<QString> AuditEventTable::ids(DbGateway &) const;
template QSet<QString> AuditEventTable::ids(DbExecutor &) const;

} // namespace korvane
