#pragma once

#include "infrastructure/database/crash_recovery_manager.h"
#include "infrastructure/database/cutoff_write_permission.h"
#include "infrastructure/database/database_manager.h"
#include "infrastructure/database/db_gateway_impl.h"
#include "infrastructure/database/integrity_check_service.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/container/container.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane {

// The process-wide manager; the container never owns it.
inline const Provider<DatabaseManager> databaseManagerProvider {
    "databaseManagerProvider",
    [](Ref &) {
        return std::shared_ptr<DatabaseManager>(&DatabaseManager::instance(),
                                                [](DatabaseManager *) {});
    }
};

// The open legacy connection (opened on first read).
inline const Provider<SQLite::Database> databaseProvider {
    "databaseProvider",
    [](Ref &ref) {
        SQLite::Database &db = ref.watch(databaseManagerProvider)->getDatabase();
        return std::shared_ptr<SQLite::Database>(&db, [](SQLite::Database *) {});
    }
};

// A new gateway over the manager; every gateway shares the one write sequence.
inline const Provider<DbGateway> dbGatewayProvider {
    "dbGatewayProvider",
    [](Ref &ref) -> std::shared_ptr<DbGateway> {
        return std::make_shared<DbGatewayImpl>(*ref.watch(databaseManagerProvider));
    }
};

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
        return std::make_shared<IntegrityCheckService>(*ref.watch(databaseManagerProvider));
    }
};

// Follows the installed cut-off lock: its current state, then every state it announces. With no
// lock installed, the idle state.
class CutoffMaintenanceStateNotifier : public StateNotifier<CutoffMaintenanceState>
{
public:
    CutoffMaintenanceStateNotifier()
        : StateNotifier<CutoffMaintenanceState>(currentCutoffMaintenanceState())
    {
        if (CutoffMaintenanceLock *lock = DatabaseManager::installedCutoffLock())
            lock->listen(this, [this](const CutoffMaintenanceState &s) { setState(s); });
    }
};

inline const Provider<CutoffMaintenanceStateNotifier> cutoffMaintenanceStateProvider {
    "cutoffMaintenanceStateProvider",
    [](Ref &) {
        return std::make_shared<CutoffMaintenanceStateNotifier>();
    }
};

} // namespace korvane
