#pragma once

// The audit trail of the Core Next file: the entries of the operations booked there (the
// counter's sales, returns and collections), each written in its operation's transaction, after
// the copies of the legacy trail that the migration brought in.

#include "domain/repositories/i_audit_repository.h"
#include "infrastructure/repositories/audit_event_table.h"

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

class CoreNextAuditRepository final : public IAuditRepository
{
public:
    explicit CoreNextAuditRepository(std::shared_ptr<CoreAppDatabase> database);

    // Joins the transaction open on the file, so the entry commits with what it records.
    AuditEvent logEvent(const AuditEvent &event) override;
    std::vector<AuditEvent> getEvents(const std::optional<QString> &eventType = {},
                                      const std::optional<AuditTimestamp> &from = {},
                                      const std::optional<AuditTimestamp> &to = {}) override;
    std::vector<AuditEvent> search(const QString &query) override;
    // The whole table as one chain.
    bool verifyIntegrity() override;
    // This file's own chain: the rows whose id is in `copied` came from the legacy file, whose
    // own check covers them (the copy keeps neither a missing entity id nor microseconds, so it
    // cannot be checked here); they only anchor the first entry written here.
    bool verifyIntegrity(const QSet<QString> &copied);

private:
    std::shared_ptr<CoreAppDatabase> m_database;
    AuditEventTable m_table { AuditEventTable::Form::coreNext };
};

} // namespace korvane::core_next
