#pragma once

#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/container/container.h"

namespace korvane {

// The program's legacy database object; the container never owns it.
inline const Provider<LegacyDatabase> databaseProvider {
    "databaseProvider",
    [](Ref &) {
        return std::shared_ptr<LegacyDatabase>(&DatabaseManager::instance().database(),
                                               [](LegacyDatabase *) {});
    }
};

// A new gateway over the legacy database; every gateway over it shares its one transaction.
inline const Provider<DbGateway> dbGatewayProvider { "dbGatewayProvider",
                                                     [](Ref &ref) -> std::shared_ptr<DbGateway> {
                                                         return std::make_shared<DbGatewayImpl>(
                                                                 *ref.watch(databaseProvider));
                                                     } };

// The run marker and the recovery of interrupted pushes, asked by the start-up diagnostics.
inline const Provider<CrashRecoveryManager> crashRecoveryManagerProvider {
    "crashRecoveryManagerProvider",
    [](Ref &ref) {
        return std::make_shared<CrashRecoveryManager>(ref.watch(dbGatewayProvider));
    }
};

// The start-up diagnostics of the legacy database and the working folders, and their repair.
inline const Provider<IntegrityCheckService> integrityCheckServiceProvider {
    "integrityCheckServiceProvider",
    [](Ref &ref) {
        return std::make_shared<IntegrityCheckService>(*ref.watch(databaseProvider));
    }
};

// Follows the cut-off lock installed on the legacy database: its current state, then every
// state it announces. With no lock installed, the idle state.
class CutoffMaintenanceStateNotifier : public StateNotifier<CutoffMaintenanceState>
{
public:
    explicit CutoffMaintenanceStateNotifier(CutoffMaintenanceLock *lock)
        : StateNotifier<CutoffMaintenanceState>(lock ? lock->state() : CutoffMaintenanceState {})
    {
        if (lock)
            lock->listen(this, [this](const CutoffMaintenanceState &s) { setState(s); });
    }
};

inline const Provider<CutoffMaintenanceStateNotifier> cutoffMaintenanceStateProvider {
    "cutoffMaintenanceStateProvider",
    [](Ref &ref) {
        return std::make_shared<CutoffMaintenanceStateNotifier>(
                ref.watch(databaseProvider)->cutoffLock());
    }
};

} // namespace korvane
