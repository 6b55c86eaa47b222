#pragma once

// The audit trail as the audit centre reads it once the ledger has moved to Core Next. The
// legacy file keeps the history and every entry that belongs to no Core Next operation; the Core
// Next file holds the entries of the operations booked there, each committed with its operation.
// Both are shown together, newest first, and both chains are checked. The rows the migration
// copied from the legacy file are shown and checked once, from the legacy file. New entries of
// the general writers go to the legacy trail, as before the move.

#include "domain/repositories/i_audit_repository.h"

#include <memory>

namespace korvane {
class SqliteAuditRepository;
}

namespace korvane::core_next {

class CoreNextAuditRepository;

class CombinedAuditTrail final : public IAuditRepository
{
public:
    CombinedAuditTrail(std::shared_ptr<SqliteAuditRepository> legacy,
                       std::shared_ptr<CoreNextAuditRepository> coreNext);

    AuditEvent logEvent(const AuditEvent &event) override;
    std::vector<AuditEvent> getEvents(const std::optional<QString> &eventType = {},
                                      const std::optional<AuditTimestamp> &from = {},
                                      const std::optional<AuditTimestamp> &to = {}) override;
    std::vector<AuditEvent> search(const QString &query) override;
    bool verifyIntegrity() override;

private:
    // The legacy events with the Core Next file's own ones among them, newest first.
    std::vector<AuditEvent> merged(std::vector<AuditEvent> legacy,
                                   std::vector<AuditEvent> coreNext) const;

    std::shared_ptr<SqliteAuditRepository> m_legacy;
    std::shared_ptr<CoreNextAuditRepository> m_coreNext;
};

} // namespace korvane::core_next
