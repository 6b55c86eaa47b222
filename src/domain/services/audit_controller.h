#pragma once

#include "domain/repositories/i_audit_repository.h"
#include "domain/services/audit_service.h"

#include <functional>
#include <memory>

namespace korvane {

// What the audit centre reads, searches and verifies the trail through, and how it logs single
// events. It holds no state: the repository and the service are looked up at every call, so a
// rebuilt service (another user signed in) is the one used.
class AuditController
{
public:
    using RepositorySource = std::function<std::shared_ptr<IAuditRepository>()>;
    using ServiceSource = std::function<std::shared_ptr<AuditService>()>;

    AuditController(RepositorySource repository, ServiceSource service);

    std::vector<AuditEvent> getEvents(const std::optional<QString> &eventType = {},
                                      const std::optional<AuditTimestamp> &from = {},
                                      const std::optional<AuditTimestamp> &to = {});
    std::vector<AuditEvent> search(const QString &query);
    bool verifyIntegrity();

    AuditEvent logEvent(const QString &entityId,
                        const QString &entityType,
                        const QString &eventType,
                        const QString &newValue,
                        const QString &notes,
                        const std::optional<QString> &oldValue = {});
    AuditEvent logSystemAction(const QString &action,
                               const QString &details,
                               const std::optional<QString> &approvedByUserId,
                               const std::optional<QString> &approvedByUserName);

private:
    RepositorySource m_repository;
    ServiceSource m_service;
};

} // namespace korvane
