#include "platform/router/router.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<Route> table()
{
    std::vector<Route> routes;
    routes.push_back(Route { QStringLiteral("/"), QStringLiteral("home") });
    routes.push_back(Route { QStringLiteral("/a"),
                             QStringLiteral("a"),
                             {},
                             {},
                             { Route { QStringLiteral("b/:id"), QStringLiteral("b") } } });
    routes.push_back(
            Route { QStringLiteral("/loop1"), QStringLiteral("loop1"), {}, [](const RouteState &) {
                       return QStringLiteral("/loop2");
                   } });
    routes.push_back(
            Route { QStringLiteral("/loop2"), QStringLiteral("loop2"), {}, [](const RouteState &) {
                       return QStringLiteral("/loop1");
                   } });
    routes.push_back(
            Route { QStringLiteral("/self"), QStringLiteral("self"), {}, [](const RouteState &) {
                       return QStringLiteral("/self");
                   } });
    return routes;
}

TEST(Router, MatchesChildrenAndNormalisesThePath)
{
    Router router(table(), {}, QStringLiteral("/"));
    EXPECT_EQ(router.resolve(QStringLiteral("/a/b/7/")).state.name, QStringLiteral("b"));
    EXPECT_EQ(router.resolve(QStringLiteral("/a/")).state.name, QStringLiteral("a"));
    EXPECT_FALSE(router.resolve(QStringLiteral("/a/b")).isFound()) << "the id is required";
    EXPECT_FALSE(router.resolve(QStringLiteral("/a/b/7/c")).isFound());
    EXPECT_FALSE(router.resolve(QStringLiteral("/A")).isFound()) << "paths are exact";
}

TEST(Router, ALoopOfRedirectsEndsOnTheErrorPage)
{
    Router router(table(), {}, QStringLiteral("/"));
    const RouteMatch loop = router.resolve(QStringLiteral("/loop1"));
    EXPECT_FALSE(loop.isFound());
    EXPECT_FALSE(loop.error.isEmpty());
    EXPECT_EQ(router.resolve(QStringLiteral("/self")).state.name, QStringLiteral("self"))
            << "a redirect to the same location lets it stand";
}

TEST(Router, StacksLocationsWithTheirExtraValue)
{
    Router router(table(), {}, QStringLiteral("/"));
    int changes = 0;
    QObject::connect(&router, &Router::changed, &router, [&] { ++changes; });
    router.pop();
    EXPECT_EQ(changes, 0) << "the last location is never popped";
    router.push(QStringLiteral("/a/b/1"), QVariant(QStringLiteral("kayıt")));
    ASSERT_EQ(router.stack().size(), 2);
    EXPECT_EQ(router.current().state.extra.toString(), QStringLiteral("kayıt"));
    router.pop();
    EXPECT_EQ(router.current().state.name, QStringLiteral("home"));
    router.push(QStringLiteral("/a"));
    router.go(QStringLiteral("/a/b/2"));
    EXPECT_EQ(router.stack().size(), 1) << "go replaces the stack";
    EXPECT_EQ(changes, 4);
}

TEST(Router, RestoresAWholeStackInOneChangeAndStopsWhereARedirectMovesIt)
{
    Router router(table(), {}, QStringLiteral("/"));
    int changes = 0;
    QObject::connect(&router, &Router::changed, &router, [&] { ++changes; });
    router.restore({ { QStringLiteral("/a"), {} },
                     { QStringLiteral("/a/b/1"), QVariant(QStringLiteral("kayıt")) } });
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(router.stack().size(), 2);
    EXPECT_EQ(router.current().state.extra.toString(), QStringLiteral("kayıt"));

    router.restore({ { QStringLiteral("/a"), {} },
                     { QStringLiteral("/loop1"), {} },
                     { QStringLiteral("/a/b/2"), {} } });
    ASSERT_EQ(router.stack().size(), 2) << "nothing is stacked above a moved location";
    EXPECT_FALSE(router.current().isFound());
}

} // namespace
} // namespace korvane
