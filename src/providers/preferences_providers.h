#pragma once

#include "platform/container/container.h"
#include "platform/prefs/preferences.h"

namespace korvane {

// The preference store. The start-up overrides it with the store it opened; without that, the
// process-wide store (which the container never owns).
inline const Provider<Preferences> sharedPreferencesProvider {
    "sharedPreferencesProvider",
    [](Ref &) {
        return std::shared_ptr<Preferences>(&Preferences::instance(), [](Preferences *) {});
    }
};

} // namespace korvane
