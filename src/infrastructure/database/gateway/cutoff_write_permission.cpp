/*
 * Asks the cut-off lock of DatabaseManager's database whether a write may start, or what state
 * maintenance is in; the lock is fetched afresh on each call, and having none counts as
 * permission.
 */
#include "infrastructure/database/gateway/cutoff_write_permission.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"

namespace korvane {

void assertCutoffMaintenanceWritePermitted(const QString &operation)
{
    if (CutoffMaintenanceLock *lock = DatabaseManager::instance().database().cutoffLock())
        lock->assertWritePermitted(operation);
}

bool isCutoffMaintenanceWritePermitted()
{
    const CutoffMaintenanceLock *lock = DatabaseManager::instance().database().cutoffLock();
    return !lock || lock->isIdle();
}

CutoffMaintenanceState currentCutoffMaintenanceState()
{
    const CutoffMaintenanceLock *lock = DatabaseManager::instance().database().cutoffLock();
    // A default-constructed state stands for idle when no lock exists.
    return lock ? lock->state() : CutoffMaintenanceState {};
}

} // namespace korvane
