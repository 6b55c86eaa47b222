#pragma once

#include "infrastructure/migration/cutoff_maintenance_state.h"

#include <QString>

namespace korvane {

// What controllers and screens ask before they start a write of their own.

// Throws CutoffMaintenanceActiveException with `operation` while the installed lock is not idle.
void assertCutoffMaintenanceWritePermitted(const QString &operation);
bool isCutoffMaintenanceWritePermitted();
// The installed lock's state with the live count of writes in flight; idle when none is
// installed.
CutoffMaintenanceState currentCutoffMaintenanceState();

} // namespace korvane
