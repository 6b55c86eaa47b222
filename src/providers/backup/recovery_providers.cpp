/*
 * Binds the recycle bin's repository to the database gateway and builds the recovery controller,
 * which is given two lookups instead of finished objects.
 */
#include "providers/backup/recovery_providers.h"

#include "infrastructure/repositories/sqlite_recovery_repository.h"

namespace korvane {

const Provider<IRecoveryRepository> recoveryRepositoryProvider {
    "recoveryRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IRecoveryRepository> {
        return std::make_shared<SqliteRecoveryRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<RecoveryController> recoveryControllerProvider {
    "recoveryControllerProvider",
    [](Ref &ref) {
        // The lambdas copy ref because they run after this factory has returned, when its
        // reference parameter is gone.
        return std::make_shared<RecoveryController>(
                [ref] { return ref.read(recoveryRepositoryProvider); },
                [ref] { return ref.read(auditServiceProvider); });
    }
};

} // namespace korvane
