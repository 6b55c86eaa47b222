#pragma once

#include "platform/container/provider.h"
#include "platform/router/route.h"

namespace korvane {

class Container;

// Makes the screen of a route by its name; the screens read the container. Tabs whose screen
// is built later show an empty state with the tab's title; every other route not built yet is a
// placeholder showing its location.
class AppPages
{
public:
    static QObject *build(Container &container, const QString &routeName, const RouteState &state);

    // The override that gives a container's router these screens.
    static ProviderOverride routePages();
};

} // namespace korvane
