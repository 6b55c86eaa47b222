#pragma once

#include "config/device_manager.h"
#include "domain/services/audit_controller.h"
#include "domain/services/audit_service.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/services/audit_log_service.h"
#include "platform/container/container.h"
#include "platform/prefs/preferences.h"
#include "providers/auth_providers.h"
#include "providers/database_providers.h"
#include "providers/core_service_providers.h"

namespace korvane {

// Who acts: asked of the sign-in service at every record, so a record made after a change of
// user names the user signed in then. The service is held weakly; a record made after it is gone
// names nobody.
inline AuditService::ActorSource signedInActor(const std::shared_ptr<AuthService> &service)
{
    return [weak = std::weak_ptr<AuthService>(service)]() -> std::optional<AuditActor> {
        const std::shared_ptr<AuthService> auth = weak.lock();
        if (!auth)
            return std::nullopt;
        const std::optional<AuthUser> user = auth->getCurrentUser();
        if (!user)
            return std::nullopt;
        return AuditActor { user->id(), user->name() };
    };
}

inline const Provider<IAuditRepository> auditRepositoryProvider {
    "auditRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IAuditRepository> {
        return std::make_shared<SqliteAuditRepository>(ref.watch(dbGatewayProvider));
    }
};

// Every stored event also becomes an "audit_event" metric for the next telemetry upload.
inline const Provider<AuditService> auditServiceProvider {
    "auditServiceProvider",
    [](Ref &ref) {
        std::weak_ptr<TelemetryUploadService> telemetry = ref.watch(telemetryUploadServiceProvider);
        return std::make_shared<AuditService>(
                ref.watch(auditRepositoryProvider),
                signedInActor(ref.watch(authServiceProvider)),
                DeviceManager::resolveDeviceId(Preferences::instance()),
                [telemetry](const AuditEvent &event) {
                    if (const auto upload = telemetry.lock())
                        upload->recordMetric(QStringLiteral("audit_event"), event.toMap(), 1);
                });
    }
};

inline const Provider<AuditLogService> auditLogServiceProvider {
    "auditLogServiceProvider",
    [](Ref &ref) {
        return std::make_shared<AuditLogService>(ref.watch(dbGatewayProvider),
                                                 signedInActor(ref.watch(authServiceProvider)));
    }
};

// Looks the repository and the service up at every call.
inline const Provider<AuditController> auditControllerProvider {
    "auditControllerProvider",
    [](Ref &ref) {
        return std::make_shared<AuditController>(
                [ref] { return ref.read(auditRepositoryProvider); },
                [ref] { return ref.read(auditServiceProvider); });
    }
};

} // namespace korvane
