#include "domain/services/audit_controller.h"

namespace korvane {

AuditController::AuditController(RepositorySource repository, ServiceSource service)
    : m_repository(std::move(repository))
    , m_service(std::move(service))
{ }

std::vector<AuditEvent> AuditController::getEvents(const std::optional<QString> &eventType,
                                                   const std::optional<AuditTimestamp> &from,
                                                   const std::optional<AuditTimestamp> &to)
{
    return m_repository()->getEvents(eventType, from, to);
}

std::vector<AuditEvent> AuditController::search(const QString &query)
{
    return m_repository()->search(query);
}

bool AuditController::verifyIntegrity()
{
    return m_repository()->verifyIntegrity();
}

AuditEvent AuditController::logEvent(const QString &entityId,
                                     const QString &entityType,
                                     const QString &eventType,
                                     const QString &newValue,
                                     const QString &notes,
                                     const std::optional<QString> &oldValue)
{
    return m_service()->logEvent(
            entityType,
            eventType,
            { .entityId = entityId, .oldValue = oldValue, .newValue = newValue, .notes = notes });
}

AuditEvent AuditController::logSystemAction(const QString &action,
                                            const QString &details,
                                            const std::optional<QString> &approvedByUserId,
                                            const std::optional<QString> &approvedByUserName)
{
    return m_service()->logSystemAction(action, details, approvedByUserId, approvedByUserName);
}

} // namespace korvane
