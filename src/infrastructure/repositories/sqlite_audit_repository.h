#pragma once

#include "domain/repositories/i_audit_repository.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/repositories/audit_event_table.h"

#include <memory>

namespace korvane {

// The one writer of the legacy file's hash-chained `audit_events` table. The chain's rules are
// AuditEventTable's; time stamps are stored in UTC whatever form they were given in, so a row
// verifies under any offset of the workstation's zone.
class SqliteAuditRepository final : public IAuditRepository
{
public:
    explicit SqliteAuditRepository(std::shared_ptr<DbGateway> gateway);

    // Reads the chain's last row and inserts the new one in one gateway transaction (joining an
    // open one), so two events never take the same predecessor. A database failure (or a
    // duplicate id) rolls back and reaches the caller.
    AuditEvent logEvent(const AuditEvent &event) override;
    // The bounds are compared, in UTC, with the stored text.
    std::vector<AuditEvent> getEvents(const std::optional<QString> &eventType = {},
                                      const std::optional<AuditTimestamp> &from = {},
                                      const std::optional<AuditTimestamp> &to = {}) override;
    // The query is a LIKE pattern between two percent signs (its own "%" and "_" act as
    // wildcards); case-insensitive for ASCII letters only.
    std::vector<AuditEvent> search(const QString &query) override;
    // Rows without a record hash written before the chain's first row are outside the chain; one
    // written after it breaks the chain. Newest rows cut off leave a sound chain and cannot be
    // seen. A broken chain answers false; a closed database throws DatabaseClosedException
    // rather than passing for an intact chain.
    bool verifyIntegrity() override;
    // The id of every stored row.
    QSet<QString> ids();

private:
    std::shared_ptr<DbGateway> m_gateway;
    AuditEventTable m_table { AuditEventTable::Form::legacy };
};

} // namespace korvane
