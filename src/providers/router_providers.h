#pragma once

#include "domain/services/app_route_table.h"
#include "platform/container/container.h"
#include "presentation/app_pages.h"

namespace korvane {

// Who uses the window, as the router's guards see it. Signed out until the sign-in feeds it;
// every change makes the router check the location shown again.
class RouteAccessNotifier : public StateNotifier<RouteAccess>
{
public:
    using StateNotifier<RouteAccess>::StateNotifier;
};

inline const Provider<RouteAccessNotifier> routeAccessProvider {
    "routeAccessProvider",
    [](Ref &) {
        return std::make_shared<RouteAccessNotifier>(RouteAccess());
    }
};

// One router per container, over the program's route table.
inline const Provider<Router> routerProvider {
    "routerProvider",
    [](Ref &ref) {
        const std::shared_ptr<RouteAccessNotifier> access = ref.read(routeAccessProvider);
        std::weak_ptr<RouteAccessNotifier> weak = access;
        std::unique_ptr<Router> router = AppRouteTable::createRouter(
                [weak] {
                    const auto holder = weak.lock();
                    return holder ? holder->state() : RouteAccess();
                },
                &AppPages::build);
        Router *shown = router.get();
        QObject::connect(
                access.get(), &StateNotifierBase::changed, shown, [shown] { shown->refresh(); });
        return std::shared_ptr<Router>(router.release());
    }
};

} // namespace korvane
