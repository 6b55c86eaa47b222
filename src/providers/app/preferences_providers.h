#pragma once

#include "platform/container/container.h"
#include "platform/prefs/preferences.h"

namespace korvane {

// The preference store. The start-up overrides it with the store it opened; without that, the
// process-wide store (which the container never owns).
extern const Provider<Preferences> sharedPreferencesProvider;

} // namespace korvane
