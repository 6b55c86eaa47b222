#pragma once

#include "core_next/infrastructure/migration/core_next_bootstrap_coordinator.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"

#include <optional>

namespace korvane {

// The copy into Core Next; the start-up installs the program's own runner in its place.
extern const Provider<core_next::MigrationRunner> coreNextMigrationRunnerProvider;

// The latest progress of a migration under way, shown by the start-up splash; none otherwise.
extern const Provider<StateNotifier<std::optional<core_next::MigrationProgress>>>
        coreNextMigrationProgressProvider;

extern const Provider<core_next::CoreNextBootstrapCoordinator> coreNextBootstrapCoordinatorProvider;

} // namespace korvane
