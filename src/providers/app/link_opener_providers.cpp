/*
 * Hands out the desktop link opener behind the general type, so an override can replace it.
 */
#include "providers/app/link_opener_providers.h"

namespace korvane {

const Provider<LinkOpener> linkOpenerProvider { "linkOpenerProvider", [](Ref &) {
                                                   return std::make_shared<DesktopLinkOpener>();
                                               } };

} // namespace korvane
