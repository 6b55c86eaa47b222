/*
 * Assembles the audit side of the application: where events are stored, the service that records
 * them, the plain log and the controller over them. auditServiceOver holds the shared assembly, so
 * a service over another repository still gets the same actor source, device id and metric. The
 * sign-in and telemetry services are captured weakly, which means that recording does not keep
 * either of them in existence.
 */
#include "providers/auth/audit_providers.h"

#include "config/device_manager.h"
#include "core_next/infrastructure/repositories/combined_audit_trail.h"
#include "core_next/infrastructure/repositories/core_next_audit_repository.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "platform/prefs/preferences.h"
#include "providers/customers/ledger_providers.h"

namespace korvane {

namespace {

// Who acts: asked of the sign-in service at every record, so a record made after a change of
// user names the user signed in then. The service is held weakly; a record made after it is gone
// names nobody.
AuditService::ActorSource signedInActor(const std::shared_ptr<AuthService> &service)
{
    return [weak = std::weak_ptr<AuthService>(service)]() -> std::optional<AuditActor> {
        // The lock holds the service for the rest of the call, so it cannot be destroyed between
        // this check and the question who is signed in.
        const std::shared_ptr<AuthService> auth = weak.lock();
        if (!auth)
            return std::nullopt;
        const std::optional<AuthUser> user = auth->getCurrentUser();
        if (!user)
            return std::nullopt;
        return AuditActor { user->id(), user->name() };
    };
}

} // namespace

std::shared_ptr<AuditService> auditServiceOver(Ref &ref,
                                               std::shared_ptr<IAuditRepository> repository)
{
    // Once the telemetry service is gone, the lock in the callback gives null and the metric is
    // left out without an error.
    std::weak_ptr<TelemetryUploadService> telemetry = ref.watch(telemetryUploadServiceProvider);
    // The device id is resolved once, here, and stays the same for the life of this service, while
    // the actor is asked for anew through the callback.
    return std::make_shared<AuditService>(
            std::move(repository),
            signedInActor(ref.watch(authServiceProvider)),
            DeviceManager::resolveDeviceId(Preferences::instance()),
            [telemetry](const AuditEvent &event) {
                if (const auto upload = telemetry.lock())
                    upload->recordMetricOfTransaction(
                            QStringLiteral("audit_event"), event.toMap(), 1);
            });
}

const Provider<IAuditRepository> auditRepositoryProvider {
    "auditRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IAuditRepository> {
        auto legacy = std::make_shared<SqliteAuditRepository>(ref.watch(dbGatewayProvider));
        // A null database means the legacy trail is used alone. `legacy` is moved from only inside
        // this branch, so the return below it still hands out a filled pointer.
        if (auto coreNext = coreNextLedgerDatabase(ref))
            return std::make_shared<core_next::CombinedAuditTrail>(
                    std::move(legacy),
                    std::make_shared<core_next::CoreNextAuditRepository>(coreNext));
        return legacy;
    }
};

const Provider<AuditService> auditServiceProvider { "auditServiceProvider", [](Ref &ref) {
                                                       return auditServiceOver(
                                                               ref,
                                                               ref.watch(auditRepositoryProvider));
                                                   } };

// Takes its actor from the same source as the audit service, so both name the user by the same
// rule. It writes through the database gateway directly and does not pass through
// auditRepositoryProvider.
const Provider<AuditLogService> auditLogServiceProvider {
    "auditLogServiceProvider",
    [](Ref &ref) {
        return std::make_shared<AuditLogService>(ref.watch(dbGatewayProvider),
                                                 signedInActor(ref.watch(authServiceProvider)));
    }
};

const Provider<AuditController> auditControllerProvider {
    "auditControllerProvider",
    [](Ref &ref) {
        // The lambdas copy `ref`, because the parameter is a reference and they are called after
        // this function has returned.
        return std::make_shared<AuditController>(
                [ref] { return ref.read(auditRepositoryProvider); },
                [ref] { return ref.read(auditServiceProvider); });
    }
};

} // namespace korvane
