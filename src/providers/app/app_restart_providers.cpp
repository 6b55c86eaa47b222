/*
 * Supplies the restart object a container gets unless it overrides the provider.
 */
#include "providers/app/app_restart_providers.h"

namespace korvane {

const Provider<AppRestart> appRestartProvider { "appRestartProvider", [](Ref &) {
                                                   // Built without a callback, so restart() does
                                                   // nothing.
                                                   return std::make_shared<AppRestart>();
                                               } };

} // namespace korvane
