#pragma once

#include "domain/services/recovery_controller.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/auth/audit_providers.h"

namespace korvane {

// The recycle bin over the gateway of the legacy database.
extern const Provider<IRecoveryRepository> recoveryRepositoryProvider;

// What the recovery centre goes through; looks the repository and the audit service up at every
// call.
extern const Provider<RecoveryController> recoveryControllerProvider;

} // namespace korvane
