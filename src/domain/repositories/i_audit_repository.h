#pragma once

#include "domain/models/audit_event.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The tamper-evident audit trail: each stored event carries the digest of its own content and of
// the event stored before it.
class IAuditRepository
{
public:
    virtual ~IAuditRepository() = default;

    // Stores the event as the new end of the chain and returns it with its chain hashes; the
    // hashes of the event passed in are ignored.
    virtual AuditEvent logEvent(const AuditEvent &event) = 0;
    // Newest first; an empty event type does not filter.
    virtual std::vector<AuditEvent> getEvents(const std::optional<QString> &eventType = {},
                                              const std::optional<AuditTimestamp> &from = {},
                                              const std::optional<AuditTimestamp> &to = {})
            = 0;
    // Events where the text occurs in the user name, notes, entity id, event type or entity
    // type; newest first.
    virtual std::vector<AuditEvent> search(const QString &query) = 0;
    // True when every chained row is intact and the rows form one unbroken chain.
    virtual bool verifyIntegrity() = 0;
};

} // namespace korvane
