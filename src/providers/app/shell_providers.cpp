/*
 * The active shell tab starts at 0, home, until something sets it.
 */
#include "providers/app/shell_providers.h"

namespace korvane {

const Provider<ActiveShellIndexNotifier> activeShellIndexProvider {
    "activeShellIndexProvider",
    [](Ref &) {
        return std::make_shared<ActiveShellIndexNotifier>(0);
    }
};

} // namespace korvane
