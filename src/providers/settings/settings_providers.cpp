/*
 * Builds the settings repository over the database gateway, the stored record read through that
 * repository, and the notifier that loads, edits and syncs it.
 */
#include "providers/settings/settings_providers.h"

#include "infrastructure/repositories/sqlite_settings_repository.h"

namespace korvane {

const Provider<ISettingsRepository> settingsRepositoryProvider {
    "settingsRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ISettingsRepository> {
        return std::make_shared<SqliteSettingsRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<Settings> settingsProvider {
    "settingsProvider",
    [](Ref &ref) {
        // This is a snapshot taken when the value is built; a later write to the row shows only
        // after an invalidation.
        return std::make_shared<Settings>(ref.watch(settingsRepositoryProvider)->getSettings());
    }
};

const Provider<SettingsNotifier> settingsNotifierProvider {
    "settingsNotifierProvider",
    [](Ref &ref) {
        return std::make_shared<SettingsNotifier>(ref);
    }
};

} // namespace korvane
