/*
 * Turns audit events into table rows and back, and builds copies that carry other chain hashes.
 * fromMap checks the text columns through two local helpers and throws at the first wrong kind, so
 * no half-read event reaches a caller; toMap writes the same keys back. An event has no setters,
 * so new hashes go through copyWithHashes, which leaves the source untouched. No digest is
 * computed or checked here.
 */
#include "domain/models/audit_event.h"

#include "domain/models/row_fields.h"
#include "platform/clock/clock.h"
#include "platform/errors/type_error.h"

namespace korvane {
namespace {

// Numbers and booleans are refused rather than converted, but an empty text passes, so a caller
// cannot count on a non-empty id.
QString requiredAuditText(const Json &values, const char *key)
{
    const Json &value = row::field(values, key);
    if (!value.is_string())
        throw TypeError(QStringLiteral("AuditEvent: %1 must be a text").arg(QLatin1String(key)));
    return value.get<QString>();
}

// Null and empty text stay distinct: null gives nullopt, "" gives a set but empty value, and
// operator== tells the two apart.
std::optional<QString> optionalAuditText(const Json &values, const char *key)
{
    const Json &value = row::field(values, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw TypeError(
                QStringLiteral("AuditEvent: %1 must be a text or null").arg(QLatin1String(key)));
    return value.get<QString>();
}

} // namespace

AuditEvent::AuditEvent(Fields fields)
    : m_f(std::move(fields))
{ }

// nullopt clears a hash instead of keeping the old one, so a caller that changes only one must
// pass the other along.
AuditEvent AuditEvent::copyWithHashes(std::optional<QString> previousHash,
                                      std::optional<QString> recordHash) const
{
    Fields f = m_f;
    f.previousHash = std::move(previousHash);
    f.recordHash = std::move(recordHash);
    return AuditEvent(std::move(f));
}

Json AuditEvent::toMap() const
{
    Json row = Json::object();
    row["id"] = m_f.id;
    row["event_type"] = m_f.eventType;
    row["entity_type"] = m_f.entityType;
    row["entity_id"] = row::optionalJson(m_f.entityId);
    row["user_id"] = row::optionalJson(m_f.userId);
    row["user_name"] = row::optionalJson(m_f.userName);
    row["old_value"] = row::optionalJson(m_f.oldValue);
    row["new_value"] = row::optionalJson(m_f.newValue);
    row["timestamp"] = m_f.timestamp.toIso8601();
    row["device_id"] = row::optionalJson(m_f.deviceId);
    row["notes"] = row::optionalJson(m_f.notes);
    row["previous_hash"] = row::optionalJson(m_f.previousHash);
    row["record_hash"] = row::optionalJson(m_f.recordHash);
    return row;
}

AuditEvent AuditEvent::fromMap(const Json &stored)
{
    if (!stored.is_object())
        throw TypeError(QStringLiteral("AuditEvent: the row is not a map"));
    Fields f;
    f.id = requiredAuditText(stored, "id");
    f.eventType = requiredAuditText(stored, "event_type");
    f.entityType = requiredAuditText(stored, "entity_type");
    f.entityId = optionalAuditText(stored, "entity_id");
    f.userId = optionalAuditText(stored, "user_id");
    f.userName = optionalAuditText(stored, "user_name");
    f.oldValue = optionalAuditText(stored, "old_value");
    f.newValue = optionalAuditText(stored, "new_value");
    // Unlike the text columns, this one falls back instead of throwing. The substitute comes from
    // the clock at each read, so reading such a row twice can give two unequal events.
    f.timestamp = AuditTimestamp::fromJson(row::field(stored, "timestamp"))
                          .value_or(AuditTimestamp(Clock::instance().now()));
    f.deviceId = optionalAuditText(stored, "device_id");
    f.notes = optionalAuditText(stored, "notes");
    f.previousHash = optionalAuditText(stored, "previous_hash");
    f.recordHash = optionalAuditText(stored, "record_hash");
    return AuditEvent(std::move(f));
}

// Time stamps compare by form too: the same instant held once in UTC and once in local time makes
// two events unequal.
bool AuditEvent::operator==(const AuditEvent &other) const
{
    const Fields &a = m_f;
    const Fields &b = other.m_f;
    return a.id == b.id && a.eventType == b.eventType && a.entityType == b.entityType
            && a.entityId == b.entityId && a.userId == b.userId && a.userName == b.userName
            && a.oldValue == b.oldValue && a.newValue == b.newValue && a.timestamp == b.timestamp
            && a.deviceId == b.deviceId && a.notes == b.notes && a.previousHash == b.previousHash
            && a.recordHash == b.recordHash;
}

} // namespace korvane
