#pragma once

#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/container/container.h"

namespace korvane {

// The program's legacy database object; the container never owns it.
extern const Provider<LegacyDatabase> databaseProvider;

// A new gateway over the legacy database; every gateway over it shares its one transaction.
extern const Provider<DbGateway> dbGatewayProvider;

// The run marker and the recovery of interrupted pushes, asked by the start-up diagnostics.
extern const Provider<CrashRecoveryManager> crashRecoveryManagerProvider;

// The start-up diagnostics of the legacy database and the working folders, and their repair.
extern const Provider<IntegrityCheckService> integrityCheckServiceProvider;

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

extern const Provider<CutoffMaintenanceStateNotifier> cutoffMaintenanceStateProvider;

} // namespace korvane
