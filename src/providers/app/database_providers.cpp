/*
 * Offers the process-wide legacy database to the container and builds the gateway, the recovery,
 * the diagnostics and the cut-off state on top of it. All of them reach it through the first
 * provider, directly or by way of the gateway, so overriding that one moves them all.
 */
#include "providers/app/database_providers.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"

namespace korvane {

const Provider<LegacyDatabase> databaseProvider {
    "databaseProvider",
    [](Ref &) {
        // The empty deleter leaves destruction to the database manager. Holding this pointer
        // therefore does not keep the database alive.
        return std::shared_ptr<LegacyDatabase>(&DatabaseManager::instance().database(),
                                               [](LegacyDatabase *) {});
    }
};

const Provider<DbGateway> dbGatewayProvider { "dbGatewayProvider",
                                              [](Ref &ref) -> std::shared_ptr<DbGateway> {
                                                  return std::make_shared<DbGatewayImpl>(
                                                          *ref.watch(databaseProvider));
                                              } };

const Provider<CrashRecoveryManager> crashRecoveryManagerProvider {
    "crashRecoveryManagerProvider",
    [](Ref &ref) {
        return std::make_shared<CrashRecoveryManager>(ref.watch(dbGatewayProvider));
    }
};

const Provider<IntegrityCheckService> integrityCheckServiceProvider {
    "integrityCheckServiceProvider",
    [](Ref &ref) {
        return std::make_shared<IntegrityCheckService>(*ref.watch(databaseProvider));
    }
};

const Provider<CutoffMaintenanceStateNotifier> cutoffMaintenanceStateProvider {
    "cutoffMaintenanceStateProvider",
    [](Ref &ref) {
        // The lock is looked up once, when the notifier is built. One installed later goes
        // unnoticed until this provider is built again.
        return std::make_shared<CutoffMaintenanceStateNotifier>(
                ref.watch(databaseProvider)->cutoffLock());
    }
};

} // namespace korvane
