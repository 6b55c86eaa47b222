#pragma once

#include "config/device_manager.h"
#include "domain/services/audit_service.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/services/audit_log_service.h"
#include "platform/container/container.h"
#include "platform/prefs/preferences.h"
#include "providers/database_providers.h"

namespace korvane {

inline const Provider<IAuditRepository> auditRepositoryProvider {
    "auditRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IAuditRepository> {
        return std::make_shared<SqliteAuditRepository>(ref.watch(dbGatewayProvider));
    }
};

// Who is signed in now, as the audit records name them. Nobody until the session's state holder
// installs its own source in place of this one.
inline const Provider<AuditService::ActorSource> auditActorSourceProvider {
    "auditActorSourceProvider",
    [](Ref &) {
        return std::make_shared<AuditService::ActorSource>(
                []() -> std::optional<AuditActor> { return std::nullopt; });
    }
};

// The hash-chained audit trail, stamped with this workstation's id.
inline const Provider<AuditService> auditServiceProvider {
    "auditServiceProvider",
    [](Ref &ref) {
        return std::make_shared<AuditService>(
                ref.watch(auditRepositoryProvider),
                *ref.watch(auditActorSourceProvider),
                DeviceManager::resolveDeviceId(Preferences::instance()));
    }
};

// The plain audit log table.
inline const Provider<AuditLogService> auditLogServiceProvider {
    "auditLogServiceProvider",
    [](Ref &ref) {
        return std::make_shared<AuditLogService>(ref.watch(dbGatewayProvider),
                                                 *ref.watch(auditActorSourceProvider));
    }
};

} // namespace korvane
