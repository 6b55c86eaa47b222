#include "core_next/infrastructure/repositories/core_next_audit_repository.h"

#include "core_next/infrastructure/database/core_app_database.h"

namespace korvane::core_next {

CoreNextAuditRepository::CoreNextAuditRepository(std::shared_ptr<CoreAppDatabase> database)
    : m_database(std::move(database))
{ }

AuditEvent CoreNextAuditRepository::logEvent(const AuditEvent &event)
{
    return m_database->writeTransaction(QStringLiteral("CoreNextAuditRepository.logEvent"),
                                        [&](DbExecutor &tx) { return m_table.append(tx, event); });
}

std::vector<AuditEvent>
CoreNextAuditRepository::getEvents(const std::optional<QString> &eventType,
                                   const std::optional<AuditTimestamp> &from,
                                   const std::optional<AuditTimestamp> &to)
{
    return m_table.events(m_database->executor(), eventType, from, to);
}

std::vector<AuditEvent> CoreNextAuditRepository::search(const QString &query)
{
    return m_table.search(m_database->executor(), query);
}

bool CoreNextAuditRepository::verifyIntegrity()
{
    return m_table.verify(m_database->executor());
}

bool CoreNextAuditRepository::verifyIntegrity(const QSet<QString> &copied)
{
    return m_table.verify(m_database->executor(), copied);
}

} // namespace korvane::core_next
