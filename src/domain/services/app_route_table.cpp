#include "domain/services/app_route_table.h"

#include "config/app_routes.h"

namespace korvane {
namespace {

struct TableBuilder
{
    AppRouteTable::AccessSource access;
    AppRouteTable::PageBuilder pages;

    Route::Builder screen(const QString &name) const
    {
        return [pages = pages, name](const RouteState &state) -> QObject * {
            return pages ? pages(name, state) : nullptr;
        };
    }

    Route route(const QString &path,
                const QString &name,
                Route::Redirect redirect = {},
                std::vector<Route> children = {}) const
    {
        return Route { path, name, screen(name), std::move(redirect), std::move(children) };
    }

    Route::Redirect permission(Permission required) const
    {
        return [access = access, required](const RouteState &) {
            return RouteGuards::roleOrPermissionRedirect(access(), required);
        };
    }

    Route::Redirect adminOnly() const
    {
        return [access = access](const RouteState &) {
            return RouteGuards::adminOnlyRedirect(access());
        };
    }

    Route branch(int index, Route root) const
    {
        root.shellBranch = index;
        return root;
    }
};

} // namespace

std::vector<Route> AppRouteTable::routes(AccessSource access, PageBuilder pages)
{
    if (!access)
        access = [] {
            return RouteAccess();
        };
    const TableBuilder t { std::move(access), std::move(pages) };
    using N = AppRouteNames;
    std::vector<Route> table;
    table.push_back(t.route(AppRoutes::login, N::login));
    table.push_back(t.route(AppRoutes::loginForm, N::loginForm));
    table.push_back(t.route(AppRoutes::forgotPassword, N::forgotPassword));
    table.push_back(t.route(AppRoutes::registerAccount, N::registerAccount));
    table.push_back(t.route(AppRoutes::onboarding,
                            N::onboarding,
                            {},
                            { t.route(QStringLiteral("business"), N::onboardingBusiness),
                              t.route(QStringLiteral("admin"), N::onboardingAdmin),
                              t.route(QStringLiteral("success"), N::onboardingSuccess),
                              t.route(QStringLiteral("bootstrap"), N::onboardingBootstrap) }));
    table.push_back(
            t.route(AppRoutes::settings, N::settings, t.permission(Permission::settingsView)));
    table.push_back(t.route(AppRoutes::catalogImport,
                            N::catalogImportWizard,
                            t.permission(Permission::settingsDatabase)));
    table.push_back(t.route(AppRoutes::dataTransfer,
                            N::dataTransfer,
                            t.permission(Permission::settingsDatabase)));
    table.push_back(t.route(AppRoutes::about, N::about, t.permission(Permission::settingsView)));
    table.push_back(
            t.route(AppRoutes::support, N::support, t.permission(Permission::settingsView)));
    table.push_back(t.route(AppRoutes::admin, N::admin, t.adminOnly()));
    table.push_back(t.route(AppRoutes::reports, N::reports, t.permission(Permission::reportsView)));
    table.push_back(
            t.route(AppRoutes::hardware, N::hardware, t.permission(Permission::settingsPrinter)));
    // Signing out and handing over the workstation must stay open to every signed-in user.
    table.push_back(t.route(AppRoutes::account, N::account));

    table.push_back(t.branch(0, t.route(AppRoutes::home, N::home)));
    table.push_back(t.branch(1,
                             t.route(AppRoutes::sales,
                                     N::sales,
                                     t.permission(Permission::salesView),
                                     { t.route(QStringLiteral("detail/:id"), N::saleDetail),
                                       t.route(QStringLiteral("history"), N::salesHistory) })));
    table.push_back(t.branch(2,
                             t.route(AppRoutes::orders,
                                     N::orders,
                                     t.permission(Permission::ordersView),
                                     { t.route(QStringLiteral("detail/:id"), N::orderDetail) })));
    table.push_back(
            t.branch(3,
                     t.route(AppRoutes::customers,
                             N::customers,
                             t.permission(Permission::customersView),
                             { t.route(QStringLiteral("detail/:id"), N::customerDetail),
                               t.route(QStringLiteral("add"),
                                       N::customerAdd,
                                       t.permission(Permission::customersCreate)),
                               t.route(QStringLiteral("edit/:id"),
                                       N::customerEdit,
                                       t.permission(Permission::customersEdit)),
                               t.route(QStringLiteral(":id/collect"), N::customerCollect) })));
    table.push_back(t.branch(4,
                             t.route(AppRoutes::products,
                                     N::products,
                                     t.permission(Permission::inventoryView),
                                     { t.route(QStringLiteral("add"),
                                               N::productAdd,
                                               t.permission(Permission::inventoryAdjust)),
                                       t.route(QStringLiteral("edit/:id"),
                                               N::productEdit,
                                               t.permission(Permission::inventoryAdjust)),
                                       t.route(QStringLiteral("warehouse/:id"), N::warehouseDetail) })));
    return table;
}

QString AppRouteTable::initialLocation(const RouteAccess &access)
{
    return access.signedIn ? AppRoutes::home : AppRoutes::login;
}

std::unique_ptr<Router>
AppRouteTable::createRouter(AccessSource access, PageBuilder pages, QObject *parent)
{
    const RouteAccess now = access ? access() : RouteAccess();
    Router::GlobalRedirect global = [access](const RouteState &state) {
        return RouteGuards::globalRedirect(access ? access() : RouteAccess(), state.path);
    };
    return std::make_unique<Router>(
            routes(access, std::move(pages)), std::move(global), initialLocation(now), parent);
}

} // namespace korvane
