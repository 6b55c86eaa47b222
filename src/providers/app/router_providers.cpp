/*
 * Carries sign-in and onboarding changes to the router. A change in either source makes the access
 * notifier work out its state again, and that notifier's own change makes the router refresh.
 * These steps run over signal connections, so the router stays the same object while the user
 * changes.
 */
#include "providers/app/router_providers.h"

#include "domain/services/app_route_table.h"

namespace korvane {

const Provider<RoutePages> routePagesProvider { "routePagesProvider", [](Ref &) {
                                                   return std::make_shared<RoutePages>();
                                               } };

const Provider<RouteAccessNotifier> routeAccessProvider {
    "routeAccessProvider",
    [](Ref &ref) {
        const std::shared_ptr<AppAuthNotifier> auth = ref.read(authNotifierProvider);
        const std::shared_ptr<OnboardingRunNotifier> run = ref.read(onboardingRunProvider);
        const AppAuthNotifier *source = auth.get();
        const OnboardingRunNotifier *running = run.get();
        // Works out the whole access from both sources each time, so a sign-in change does not
        // lose the onboarding flag. It holds plain pointers, so both notifiers must be alive
        // whenever either one signals.
        const auto current = [source, running] {
            RouteAccess a = RouteAccess::of(source->state().valueOrNull());
            a.onboardingRunning = running->state();
            return a;
        };
        auto access = std::make_shared<RouteAccessNotifier>(current());
        RouteAccessNotifier *holder = access.get();
        // With the holder as context, Qt drops the connection when the holder is destroyed, so the
        // plain pointer is not used after that.
        QObject::connect(source, &StateNotifierBase::changed, holder, [holder, current] {
            holder->setState(current());
        });
        QObject::connect(running, &StateNotifierBase::changed, holder, [holder, current] {
            holder->setState(current());
        });
        return access;
    }
};

const Provider<Router> routerProvider {
    "routerProvider",
    [](Ref &ref) {
        const std::shared_ptr<RouteAccessNotifier> access = ref.read(routeAccessProvider);
        // The page factory is copied now, so it must be in place before the router is first read.
        const RoutePages::Build pages = ref.read(routePagesProvider)->build;
        // A weak pointer keeps the router from extending the notifier's life; once that is gone,
        // the guards see a default access.
        std::weak_ptr<RouteAccessNotifier> weak = access;
        const QPointer<Container> container = &ref.container();
        std::unique_ptr<Router> router = AppRouteTable::createRouter(
                [weak] {
                    const auto holder = weak.lock();
                    return holder ? holder->state() : RouteAccess();
                },
                [container, pages](const QString &name, const RouteState &state) -> QObject * {
                    // The guarded pointer turns null when the container is destroyed, and the
                    // route then gets no screen.
                    return container && pages ? pages(*container, name, state) : nullptr;
                });
        Router *shown = router.get();
        QObject::connect(
                access.get(), &StateNotifierBase::changed, shown, [shown] { shown->refresh(); });
        return std::shared_ptr<Router>(router.release());
    }
};

} // namespace korvane
