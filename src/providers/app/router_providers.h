#pragma once

#include "domain/services/route_guards.h"
#include "platform/container/container.h"
#include "platform/router/router.h"
#include "providers/auth/auth_providers.h"
#include "providers/onboarding/onboarding_run_provider.h"

#include <QPointer>

#include <functional>

namespace korvane {

// Makes the screen of a route by its name in a container. The screens sit a layer above the
// providers, so the program's entry hands their factory in; without one every route shows
// nothing, which is all a test of the routes themselves needs.
struct RoutePages
{
    using Build
            = std::function<QObject *(Container &, const QString &routeName, const RouteState &)>;
    Build build;
};

extern const Provider<RoutePages> routePagesProvider;

// Who uses the window, as the router's guards see it: it follows the signed-in user of the
// sign-in state holder (the value currentUserProvider derives), and every change makes the
// router check the location shown again.
class RouteAccessNotifier : public StateNotifier<RouteAccess>
{
public:
    using StateNotifier<RouteAccess>::StateNotifier;
};

extern const Provider<RouteAccessNotifier> routeAccessProvider;

// One router per container, over the program's route table; its screens read the container.
extern const Provider<Router> routerProvider;

} // namespace korvane
