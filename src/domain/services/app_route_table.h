#pragma once

#include "domain/services/route_guards.h"
#include "platform/router/router.h"

#include <functional>
#include <memory>
#include <vector>

namespace korvane {

// The program's route table: the public sign-in and onboarding routes, the guarded stand-alone
// routes and the five tabs of the shell with their children, each with its guard. The screens
// come from one page builder that is given the route's name, so the table and its guards can be
// exercised without any screen.
class AppRouteTable
{
public:
    using AccessSource = std::function<RouteAccess()>;
    using PageBuilder = std::function<QObject *(const QString &routeName, const RouteState &)>;

    static std::vector<Route> routes(AccessSource access, PageBuilder pages);

    // "/" for a signed-in user, else "/login".
    static QString initialLocation(const RouteAccess &access);

    // A router over the table, starting where initialLocation says for the access of now.
    static std::unique_ptr<Router>
    createRouter(AccessSource access, PageBuilder pages, QObject *parent = nullptr);
};

} // namespace korvane
