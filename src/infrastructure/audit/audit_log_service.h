#pragma once

#include "domain/services/audit_service.h"
#include "infrastructure/database/gateway/db_gateway.h"

#include <QString>

#include <memory>

namespace korvane {

// The plain audit log (`audit_logs`): a fire-and-forget record of an action name and its
// details, stamped with whoever is signed in at the moment of the write.
class AuditLogService
{
public:
    AuditLogService(std::shared_ptr<DbGateway> gateway, AuditService::ActorSource actor);

    // Writes one row; never fails and never reports (a refused write leaves no row).
    void log(const QString &action, const QString &details) noexcept;

private:
    std::shared_ptr<DbGateway> m_gateway;
    AuditService::ActorSource m_actor;
};

} // namespace korvane
