#pragma once

#include "domain/repositories/i_settings_repository.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"
#include "providers/settings_notifier.h"

namespace korvane {

// The settings row over the current gateway.
inline const Provider<ISettingsRepository> settingsRepositoryProvider {
    "settingsRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ISettingsRepository> {
        return std::make_shared<SqliteSettingsRepository>(ref.watch(dbGatewayProvider));
    }
};

// The stored record; the state holder invalidates it after every save.
inline const Provider<Settings> settingsProvider {
    "settingsProvider",
    [](Ref &ref) {
        return std::make_shared<Settings>(ref.watch(settingsRepositoryProvider)->getSettings());
    }
};

inline const Provider<SettingsNotifier> settingsNotifierProvider {
    "settingsNotifierProvider",
    [](Ref &ref) {
        return std::make_shared<SettingsNotifier>(ref);
    }
};

} // namespace korvane
