#pragma once

#include "domain/services/recovery_controller.h"
#include "infrastructure/repositories/sqlite_recovery_repository.h"
#include "platform/container/container.h"
#include "providers/audit_providers.h"
#include "providers/database_providers.h"

namespace korvane {

// The recycle bin over the gateway of the legacy database.
inline const Provider<IRecoveryRepository> recoveryRepositoryProvider {
    "recoveryRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IRecoveryRepository> {
        return std::make_shared<SqliteRecoveryRepository>(ref.watch(dbGatewayProvider));
    }
};

// What the recovery centre goes through; looks the repository and the audit service up at every
// call.
inline const Provider<RecoveryController> recoveryControllerProvider {
    "recoveryControllerProvider",
    [](Ref &ref) {
        return std::make_shared<RecoveryController>(
                [ref] { return ref.read(recoveryRepositoryProvider); },
                [ref] { return ref.read(auditServiceProvider); });
    }
};

} // namespace korvane
