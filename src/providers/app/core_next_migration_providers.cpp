/*
 * Builds the coordinator that brings Core Next into use, with its runner and a separate holder for
 * migration progress. The coordinator watches the runner, the legacy database and the preferences,
 * so replacing one of them leads to a new coordinator. The progress holder starts empty, and the
 * coordinator's factory does not touch it.
 */
#include "providers/app/core_next_migration_providers.h"

namespace korvane {

const Provider<core_next::MigrationRunner> coreNextMigrationRunnerProvider {
    "coreNextMigrationRunnerProvider",
    [](Ref &) {
        return std::make_shared<core_next::MigrationRunner>();
    }
};

const Provider<StateNotifier<std::optional<core_next::MigrationProgress>>>
        coreNextMigrationProgressProvider {
            "coreNextMigrationProgressProvider",
            [](Ref &) {
                return std::make_shared<StateNotifier<std::optional<core_next::MigrationProgress>>>(
                        std::nullopt);
            }
        };

const Provider<core_next::CoreNextBootstrapCoordinator> coreNextBootstrapCoordinatorProvider {
    "coreNextBootstrapCoordinatorProvider",
    [](Ref &ref) {
        const std::shared_ptr<core_next::MigrationRunner> runner
                = ref.watch(coreNextMigrationRunnerProvider);
        const std::shared_ptr<LegacyDatabase> legacy = ref.watch(databaseProvider);
        const std::shared_ptr<Preferences> prefs = ref.watch(sharedPreferencesProvider);
        core_next::CoreNextBootstrapCoordinator::Dependencies deps;
        // These are plain pointers. The deleter below holds their owners and lets go of them only
        // after the coordinator is deleted, so its destructor may still use both.
        deps.legacy = legacy.get();
        deps.prefs = prefs.get();
        // The runner is copied, so it needs no owner to stay alive. An empty pointer gives a
        // default-constructed runner, the same value the provider yields without an override.
        deps.runner = runner ? *runner : core_next::MigrationRunner();
        // The coordinator keeps what it points at alive.
        return std::shared_ptr<core_next::CoreNextBootstrapCoordinator>(
                new core_next::CoreNextBootstrapCoordinator(std::move(deps)),
                [legacy, prefs](core_next::CoreNextBootstrapCoordinator *c) { delete c; });
    }
};

} // namespace korvane
