#pragma once

#include "domain/services/app_route_table.h"
#include "platform/container/container.h"
#include "providers/auth_providers.h"
#include "providers/onboarding_run_provider.h"

#include <QPointer>

#include <functional>

namespace korvane {

// Makes the screen of a route by its name in a container. The screens sit a layer above the
// providers, so the program's entry hands their factory in; without one every route shows
// nothing, which is all a test of the routes themselves needs.
struct RoutePages
{
    using Build = std::function<QObject *(Container &, const QString &routeName, const RouteState &)>;
    Build build;
};

inline const Provider<RoutePages> routePagesProvider {
    "routePagesProvider",
    [](Ref &) {
        return std::make_shared<RoutePages>();
    }
};

// Who uses the window, as the router's guards see it: it follows the signed-in user of the
// sign-in state holder (the value currentUserProvider derives), and every change makes the
// router check the location shown again.
class RouteAccessNotifier : public StateNotifier<RouteAccess>
{
public:
    using StateNotifier<RouteAccess>::StateNotifier;
};

inline const Provider<RouteAccessNotifier> routeAccessProvider {
    "routeAccessProvider",
    [](Ref &ref) {
        const std::shared_ptr<AppAuthNotifier> auth = ref.read(authNotifierProvider);
        const std::shared_ptr<OnboardingRunNotifier> run = ref.read(onboardingRunProvider);
        const AppAuthNotifier *source = auth.get();
        const OnboardingRunNotifier *running = run.get();
        const auto current = [source, running] {
            RouteAccess a = RouteAccess::of(source->state().valueOrNull());
            a.onboardingRunning = running->state();
            return a;
        };
        auto access = std::make_shared<RouteAccessNotifier>(current());
        RouteAccessNotifier *holder = access.get();
        QObject::connect(source, &StateNotifierBase::changed, holder,
                         [holder, current] { holder->setState(current()); });
        QObject::connect(running, &StateNotifierBase::changed, holder,
                         [holder, current] { holder->setState(current()); });
        return access;
    }
};

// One router per container, over the program's route table; its screens read the container.
inline const Provider<Router> routerProvider {
    "routerProvider",
    [](Ref &ref) {
        const std::shared_ptr<RouteAccessNotifier> access = ref.read(routeAccessProvider);
        const RoutePages::Build pages = ref.read(routePagesProvider)->build;
        std::weak_ptr<RouteAccessNotifier> weak = access;
        const QPointer<Container> container = &ref.container();
        std::unique_ptr<Router> router = AppRouteTable::createRouter(
                [weak] {
                    const auto holder = weak.lock();
                    return holder ? holder->state() : RouteAccess();
                },
                [container, pages](const QString &name, const RouteState &state) -> QObject * {
                    return container && pages ? pages(*container, name, state) : nullptr;
                });
        Router *shown = router.get();
        QObject::connect(
                access.get(), &StateNotifierBase::changed, shown, [shown] { shown->refresh(); });
        return std::shared_ptr<Router>(router.release());
    }
};

} // namespace korvane
