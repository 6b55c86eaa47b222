#include "providers/app/preferences_providers.h"

namespace korvane {

const Provider<Preferences> sharedPreferencesProvider {
    "sharedPreferencesProvider",
    // Owned, so work still running when another store is installed (a backup finishing after
    // its view is gone) writes to the store it started with rather than a freed one.
    [](Ref &) {
        return Preferences::shared();
    }
};

} // namespace korvane
