#pragma once

#include "domain/repositories/i_settings_repository.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/settings/settings_notifier.h"

namespace korvane {

// The settings row over the current gateway.
extern const Provider<ISettingsRepository> settingsRepositoryProvider;

// The stored record; the state holder invalidates it after every save.
extern const Provider<Settings> settingsProvider;

extern const Provider<SettingsNotifier> settingsNotifierProvider;

} // namespace korvane
