#pragma once

#include "domain/models/audit_timestamp.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane {

// One row of the hash-chained audit trail (`audit_events`): a sensitive action, who did it, on
// which workstation and when, with the digest of the row before it and its own.
class AuditEvent
{
public:
    struct Fields
    {
        QString id; // UUID v4
        QString eventType; // "sale_created", "price_changed", ...
        QString entityType; // "sale", "product", "system", ...
        std::optional<QString> entityId;
        std::optional<QString> userId;
        std::optional<QString> userName;
        std::optional<QString> oldValue;
        std::optional<QString> newValue;
        AuditTimestamp timestamp;
        std::optional<QString> deviceId;
        std::optional<QString> notes;
        std::optional<QString> previousHash;
        std::optional<QString> recordHash;
    };

    explicit AuditEvent(Fields fields);

    const QString &id() const { return m_f.id; }
    const QString &eventType() const { return m_f.eventType; }
    const QString &entityType() const { return m_f.entityType; }
    const std::optional<QString> &entityId() const { return m_f.entityId; }
    const std::optional<QString> &userId() const { return m_f.userId; }
    const std::optional<QString> &userName() const { return m_f.userName; }
    const std::optional<QString> &oldValue() const { return m_f.oldValue; }
    const std::optional<QString> &newValue() const { return m_f.newValue; }
    const AuditTimestamp &timestamp() const { return m_f.timestamp; }
    const std::optional<QString> &deviceId() const { return m_f.deviceId; }
    const std::optional<QString> &notes() const { return m_f.notes; }
    const std::optional<QString> &previousHash() const { return m_f.previousHash; }
    const std::optional<QString> &recordHash() const { return m_f.recordHash; }
    const Fields &fields() const { return m_f; }

    // The same event with the two chain fields replaced.
    AuditEvent copyWithHashes(std::optional<QString> previousHash,
                              std::optional<QString> recordHash) const;

    // The thirteen columns in table order; the time stamp as held (UTC with "Z", local time
    // without a zone); absent values are null.
    Json toMap() const;
    // `id`, `event_type` and `entity_type` must be texts (TypeError otherwise), the other text
    // columns texts or null. A missing or unreadable time stamp reads as the current time.
    static AuditEvent fromMap(const Json &row);

    bool operator==(const AuditEvent &other) const;

private:
    Fields m_f;
};

} // namespace korvane
