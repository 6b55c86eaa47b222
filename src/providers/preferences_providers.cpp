/*
 * Hands out the process-wide Preferences instance; the empty deleter leaves its lifetime alone.
 */
#include "providers/preferences_providers.h"

namespace korvane {

const Provider<Preferences> sharedPreferencesProvider {
    "sharedPreferencesProvider",
    [](Ref &) {
        return std::shared_ptr<Preferences>(&Preferences::instance(), [](Preferences *) {});
    }
};

} // namespace korvane
