/*
 * Checks where the app's routing rules send a location, given who is signed in, what they may do
 * and whether an onboarding is running. A table of cases feeds one parameterized test, which
 * builds a fresh router per row and compares the resolved path and route name. Two plain tests
 * then cover what the table leaves out: parameters, query, shell branch and page building, and the
 * way a live router moves when the access changes. The router gets its access through a callback,
 * so what it sees is whatever the test's local variable holds at the time of the call.
 */
#include "config/app_routes.h"
#include "domain/services/app_route_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QObject>

namespace korvane {
namespace {

using R = UserRole;

// One row of the table: the access a user has, the location asked for and where that must end.
// Rows fill it by position, so a new field belongs at the end with a default, as onboardingRunning
// has, to leave the existing rows valid.
struct RedirectCase
{
    // Printed with each failed check. The struct has no printer of its own and the instances are
    // numbered, so without this text a failing row could hardly be told from its neighbours.
    const char *what;
    bool signedIn;
    // Has to be filled even when signedIn is false, but must have no effect there: the signed-out
    // owner asking for /settings still lands on /login.
    UserRole role;
    QStringList permissions;
    QString location;
    QString expected; // the final path
    QString name; // the route shown; empty for the error page
    // True lets a signed-in user stay on /register and on the admin, success and bootstrap steps;
    // with false those three steps end on home. Even when true, /onboarding itself goes home.
    bool onboardingRunning = false;
};

// Adds nothing to the gtest base, since each row carries its whole setup; TEST_P needs it as a
// suite bound to RedirectCase.
class AppRouteTableTest : public ::testing::TestWithParam<RedirectCase>
{
};

TEST_P(AppRouteTableTest, EndsWhereTheRulesSend)
{
    const RedirectCase &c = GetParam();
    // Filled by position as well. Declared before the router, it is destroyed after it, so the
    // callback's reference stays valid for the router's whole life.
    const RouteAccess access { c.signedIn, c.role, c.permissions, c.onboardingRunning };
    // The second argument is the page factory. It can stay empty here because the test reads the
    // match and never calls a route's builder.
    const auto router = AppRouteTable::createRouter([&] { return access; }, {});
    // Redirects are already applied in the result: signed out, /nope resolves to /login with the
    // name login, while a signed-in owner keeps /nope and gets no route.
    const RouteMatch match = router->resolve(c.location);
    EXPECT_EQ(match.state.path, c.expected) << c.what;
    EXPECT_EQ(match.state.name, c.name) << c.what;
    // Found and named must agree. For /orders/detail an owner is not redirected, so the path
    // stands, but the missing id leaves it without a route: the name is empty and isFound() is
    // false.
    EXPECT_EQ(match.isFound(), !c.name.isEmpty()) << c.what;
}

// The keys this list lacks matter as much as those in it. Without orders:view the order detail
// goes home, and without customers:create so does /customers/add. customers:view is enough for
// /customers/c-7/collect.
const QStringList kCashier { QStringLiteral("sales:view"),
                             QStringLiteral("sales:create"),
                             QStringLiteral("customers:view") };

// The rows go from signed out, to signed in on the entry pages, to permissions, and several come
// in pairs that differ in one input. /customers/add shows how nested guards add up: with
// customers:view but not customers:create the add route refuses, with customers:create alone the
// parent refuses, and both end on home. The role counts apart from the keys: a manager holding
// admin:settings is still turned away from /admin, which an admin enters with no keys, though that
// same admin needs a key for /reports.
INSTANTIATE_TEST_SUITE_P(
        Table,
        AppRouteTableTest,
        ::testing::Values(
                RedirectCase { "signed out, home", false, R::cashier, {}, "/", "/login", "login" },
                RedirectCase { "signed out, guarded",
                               false,
                               R::owner,
                               {},
                               "/settings",
                               "/login",
                               "login" },
                RedirectCase { "signed out, no such page",
                               false,
                               R::cashier,
                               {},
                               "/nope",
                               "/login",
                               "login" },
                RedirectCase { "signed out, register",
                               false,
                               R::cashier,
                               {},
                               "/register",
                               "/register",
                               "register" },
                RedirectCase { "signed out, below register stands but matches nothing",
                               false,
                               R::cashier,
                               {},
                               "/register/extra",
                               "/register/extra",
                               "" },
                RedirectCase { "signed out, onboarding step",
                               false,
                               R::cashier,
                               {},
                               "/onboarding/business",
                               "/onboarding/business",
                               "onboardingBusiness" },
                RedirectCase { "signed out, forgot password",
                               false,
                               R::cashier,
                               {},
                               "/forgot-password",
                               "/forgot-password",
                               "forgot-password" },
                RedirectCase {
                        "signed in, login", true, R::cashier, kCashier, "/login", "/", "home" },
                RedirectCase { "signed in, login form",
                               true,
                               R::cashier,
                               kCashier,
                               "/login/form",
                               "/",
                               "home" },
                RedirectCase { "signed in, forgot password",
                               true,
                               R::owner,
                               {},
                               "/forgot-password",
                               "/",
                               "home" },
                RedirectCase {
                        "signed in, onboarding", true, R::owner, {}, "/onboarding", "/", "home" },
                RedirectCase { "signed in while a registration runs, register",
                               true,
                               R::owner,
                               {},
                               "/register",
                               "/register",
                               "register",
                               true },
                RedirectCase { "signed in while an onboarding runs, its welcome",
                               true,
                               R::owner,
                               {},
                               "/onboarding",
                               "/",
                               "home",
                               true },
                RedirectCase { "signed in, onboarding business",
                               true,
                               R::owner,
                               {},
                               "/onboarding/business",
                               "/",
                               "home" },
                RedirectCase { "signed in while an onboarding runs, onboarding admin",
                               true,
                               R::owner,
                               {},
                               "/onboarding/admin",
                               "/onboarding/admin",
                               "onboardingAdmin",
                               true },
                RedirectCase { "signed in, no onboarding running, onboarding admin",
                               true,
                               R::owner,
                               {},
                               "/onboarding/admin",
                               "/",
                               "home" },
                RedirectCase { "signed in while an onboarding runs, onboarding success",
                               true,
                               R::owner,
                               {},
                               "/onboarding/success",
                               "/onboarding/success",
                               "onboardingSuccess",
                               true },
                RedirectCase { "signed in, no onboarding running, onboarding success",
                               true,
                               R::owner,
                               {},
                               "/onboarding/success",
                               "/",
                               "home" },
                RedirectCase { "signed in while an onboarding runs, onboarding bootstrap",
                               true,
                               R::owner,
                               {},
                               "/onboarding/bootstrap",
                               "/onboarding/bootstrap",
                               "onboardingBootstrap",
                               true },
                RedirectCase { "signed in, no onboarding running, onboarding bootstrap",
                               true,
                               R::owner,
                               {},
                               "/onboarding/bootstrap",
                               "/",
                               "home" },
                RedirectCase { "cashier without orders:view, order detail",
                               true,
                               R::cashier,
                               kCashier,
                               "/orders/detail/o-1",
                               "/",
                               "home" },
                RedirectCase { "cashier, sale detail",
                               true,
                               R::cashier,
                               kCashier,
                               "/sales/detail/s-9",
                               "/sales/detail/s-9",
                               "saleDetail" },
                RedirectCase { "owner with no keys passes every permission",
                               true,
                               R::owner,
                               {},
                               "/products/edit/p-1",
                               "/products/edit/p-1",
                               "productEdit" },
                RedirectCase { "sysadmin with no keys",
                               true,
                               R::sysadmin,
                               {},
                               "/settings/catalog-import",
                               "/settings/catalog-import",
                               "catalogImportWizard" },
                RedirectCase { "manager refused admin",
                               true,
                               R::manager,
                               { "settings:view", "admin:settings" },
                               "/admin",
                               "/",
                               "home" },
                RedirectCase {
                        "admin passes admin", true, R::admin, {}, "/admin", "/admin", "admin" },
                RedirectCase {
                        "admin needs keys elsewhere", true, R::admin, {}, "/reports", "/", "home" },
                RedirectCase { "manager with reports:view",
                               true,
                               R::manager,
                               { "reports:view" },
                               "/reports",
                               "/reports",
                               "reports" },
                RedirectCase { "customers:view without create, add",
                               true,
                               R::cashier,
                               kCashier,
                               "/customers/add",
                               "/",
                               "home" },
                RedirectCase { "customers:create without view, add: the parent guards",
                               true,
                               R::cashier,
                               { "customers:create" },
                               "/customers/add",
                               "/",
                               "home" },
                RedirectCase { "collect is matched after add and edit",
                               true,
                               R::cashier,
                               kCashier,
                               "/customers/c-7/collect",
                               "/customers/c-7/collect",
                               "customerCollect" },
                RedirectCase { "customer edit needs customers:edit",
                               true,
                               R::cashier,
                               { "customers:view", "customers:edit" },
                               "/customers/edit/c-1",
                               "/customers/edit/c-1",
                               "customerEdit" },
                RedirectCase { "settings with settings:view",
                               true,
                               R::manager,
                               { "settings:view" },
                               "/settings",
                               "/settings",
                               "settings" },
                RedirectCase { "about with settings:view",
                               true,
                               R::manager,
                               { "settings:view" },
                               "/settings/about",
                               "/settings/about",
                               "about" },
                RedirectCase { "catalog import needs settings:database",
                               true,
                               R::manager,
                               { "settings:view" },
                               "/settings/catalog-import",
                               "/",
                               "home" },
                RedirectCase { "hardware needs settings:printer",
                               true,
                               R::staff,
                               { "settings:printer" },
                               "/hardware",
                               "/hardware",
                               "hardware" },
                RedirectCase { "an id is part of the path",
                               true,
                               R::owner,
                               {},
                               "/orders/detail",
                               "/orders/detail",
                               "" },
                RedirectCase {
                        "signed in, no such page", true, R::owner, {}, "/nope", "/nope", "" }));

// Reads the parts of a match that the table does not compare. The owner role is used so that no
// permission rule gets in the way of the locations.
TEST(AppRouteTable, ReadsParametersQueryAndShellBranch)
{
    const RouteAccess owner { true, UserRole::owner, {} };
    QStringList built;
    const auto router = AppRouteTable::createRouter(
            [&] { return owner; },
            [&](const QString &name, const RouteState &state) -> QObject * {
                built << name + QLatin1Char('|') + state.pathParameter(QStringLiteral("id"));
                return nullptr;
            });
    EXPECT_EQ(router->current().state.path, AppRoutes::home) << "signed in starts at home";

    // The id goes in percent-encoded, because a bare slash would split it into two segments and
    // the pattern would no longer match. It must come back decoded, as c/1.
    const RouteMatch collect = router->resolve(AppRoutes::customerCollect(QStringLiteral("c%2F1")));
    ASSERT_TRUE(collect.isFound());
    EXPECT_EQ(collect.state.pathParameter(QStringLiteral("id")), QStringLiteral("c/1"));
    EXPECT_EQ(collect.state.fullPath, QStringLiteral("/customers/:id/collect"));
    EXPECT_EQ(collect.shellBranch(), 3);
    // Called by hand, since resolving must not build. The comparison takes in the whole list, so a
    // page built for home at the start or by resolve() would show up as an extra entry.
    collect.route()->builder(collect.state);
    EXPECT_EQ(built, QStringList { QStringLiteral("customerCollect|c/1") });

    const RouteMatch cloud
            = router->resolve(QStringLiteral("/settings/catalog-import?source=cloud"));
    EXPECT_EQ(cloud.state.queryParameter(QStringLiteral("source")), QStringLiteral("cloud"));
    // Lying below /settings in the path does not give catalog import a branch number like the 3 of
    // collect; -1 is expected.
    EXPECT_EQ(cloud.shellBranch(), -1);
    const RouteMatch orders = router->resolve(QStringLiteral("/orders?status=ready"));
    EXPECT_EQ(orders.state.queryParameter(QStringLiteral("status")), QStringLiteral("ready"));
    // Same route without the query: an absent key must give a result that tests false, so a page
    // can tell it from a status that was given.
    EXPECT_FALSE(router->resolve(AppRoutes::orders).state.queryParameter(QStringLiteral("status")));
}

// The order of steps matters: each part starts from the location the one before it left. access is
// changed in place and captured by reference, and refresh() is what makes the router apply the
// rules again.
TEST(AppRouteTable, SignInAndOutMoveTheShownLocation)
{
    RouteAccess access;
    const auto router = AppRouteTable::createRouter([&] { return access; }, {});
    EXPECT_EQ(router->current().state.path, AppRoutes::login);
    router->push(AppRoutes::forgotPassword);
    ASSERT_EQ(router->stack().size(), 2);

    access = { true, UserRole::cashier, kCashier };
    // Assigning to a plain struct notifies nobody, so the router has to be told. /forgot-password
    // is not open to a signed-in user, and the move to home must also drop the login entry beneath
    // it, leaving a stack of one.
    router->refresh();
    EXPECT_EQ(router->current().state.path, AppRoutes::home) << "signing in ends on home";
    EXPECT_EQ(router->stack().size(), 1);

    router->go(AppRoutes::saleDetail(QStringLiteral("s-1")));
    router->refresh();
    EXPECT_EQ(router->current().state.path, QStringLiteral("/sales/detail/s-1"))
            << "a location the rules let stand stays";

    // Back to the default, signed-out access while a guarded page is shown; this time the refresh
    // has to leave it for login.
    access = {};
    router->refresh();
    EXPECT_EQ(router->current().state.path, AppRoutes::login) << "signing out ends on login";
}

} // namespace
} // namespace korvane
