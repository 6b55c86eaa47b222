#include "infrastructure/repositories/sqlite_audit_repository.h"

#include "infrastructure/database/gateway/database_exceptions.h"

namespace korvane {

SqliteAuditRepository::SqliteAuditRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

AuditEvent SqliteAuditRepository::logEvent(const AuditEvent &event)
{
    return m_gateway->transaction([&] { return m_table.append(*m_gateway, event); });
}

std::vector<AuditEvent> SqliteAuditRepository::getEvents(const std::optional<QString> &eventType,
                                                         const std::optional<AuditTimestamp> &from,
                                                         const std::optional<AuditTimestamp> &to)
{
    return m_table.events(*m_gateway, eventType, from, to);
}

std::vector<AuditEvent> SqliteAuditRepository::search(const QString &query)
{
    return m_table.search(*m_gateway, query);
}

bool SqliteAuditRepository::verifyIntegrity()
{
    if (m_gateway->isClosed())
        throw DatabaseClosedException();
    return m_table.verify(*m_gateway);
}

QSet<QString> SqliteAuditRepository::ids()
{
    return m_table.ids(*m_gateway);
}

} // namespace korvane
