#include "domain/models/audit_event.h"

#include "platform/clock/clock.h"
#include "platform/errors/type_error.h"

namespace korvane {
namespace {

const Json &column(const Json &row, const char *key)
{
    static const Json null;
    const auto it = row.find(key);
    return it == row.end() ? null : *it;
}

QString requiredText(const Json &row, const char *key)
{
    const Json &value = column(row, key);
    if (!value.is_string())
        throw TypeError(QStringLiteral("AuditEvent: %1 must be a text").arg(QLatin1String(key)));
    return value.get<QString>();
}

std::optional<QString> optionalText(const Json &row, const char *key)
{
    const Json &value = column(row, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw TypeError(
                QStringLiteral("AuditEvent: %1 must be a text or null").arg(QLatin1String(key)));
    return value.get<QString>();
}

Json optionalJson(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json();
}

} // namespace

AuditEvent::AuditEvent(Fields fields)
    : m_f(std::move(fields))
{ }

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
    row["entity_id"] = optionalJson(m_f.entityId);
    row["user_id"] = optionalJson(m_f.userId);
    row["user_name"] = optionalJson(m_f.userName);
    row["old_value"] = optionalJson(m_f.oldValue);
    row["new_value"] = optionalJson(m_f.newValue);
    row["timestamp"] = m_f.timestamp.toIso8601();
    row["device_id"] = optionalJson(m_f.deviceId);
    row["notes"] = optionalJson(m_f.notes);
    row["previous_hash"] = optionalJson(m_f.previousHash);
    row["record_hash"] = optionalJson(m_f.recordHash);
    return row;
}

AuditEvent AuditEvent::fromMap(const Json &row)
{
    if (!row.is_object())
        throw TypeError(QStringLiteral("AuditEvent: the row is not a map"));
    Fields f;
    f.id = requiredText(row, "id");
    f.eventType = requiredText(row, "event_type");
    f.entityType = requiredText(row, "entity_type");
    f.entityId = optionalText(row, "entity_id");
    f.userId = optionalText(row, "user_id");
    f.userName = optionalText(row, "user_name");
    f.oldValue = optionalText(row, "old_value");
    f.newValue = optionalText(row, "new_value");
    f.timestamp = AuditTimestamp::fromJson(column(row, "timestamp"))
                          .value_or(AuditTimestamp(Clock::instance().now()));
    f.deviceId = optionalText(row, "device_id");
    f.notes = optionalText(row, "notes");
    f.previousHash = optionalText(row, "previous_hash");
    f.recordHash = optionalText(row, "record_hash");
    return AuditEvent(std::move(f));
}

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
