/*
 * Checks how the auto-sync provider follows the signed-in user, using a real manager and socket
 * against the server double. The test changes the user in the container and reads the provider
 * again, which rebuilds its subscriptions; the manager keeps its topics and its socket across such
 * a change. Events published on the double travel through the socket and the dispatcher to the
 * hardware pass, which is replaced by a counter. The phases build on each other, so their order
 * matters.
 */
#include "infrastructure/network/api_client.h"
#include "platform/container/container.h"
#include "providers/auth/auth_providers.h"
#include "providers/sync/realtime_providers.h"
#include "realtime_double.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Builds the value the user provider holds. A pointer to an empty optional stands for nobody
// signed in, so the pointer itself is set in both cases. The user's id changes along with the
// company.
std::shared_ptr<std::optional<AuthUser>> realtimeUserOf(const QString &companyId)
{
    return std::make_shared<std::optional<AuthUser>>(
            AuthUser(AuthUser::Fields { .id = QStringLiteral("u-") + companyId, .companyId = companyId }));
}

// The auto-sync provider over a real channel to the double: what it subscribes and asks for as
// the signed-in user comes, changes and goes.
TEST(RealtimeAutoSync, FollowsTheSignedInUsersCompany)
{
    test::RealtimeDouble cloud;
    auto api = std::make_shared<ApiClient>(cloud.baseUrl());
    api->setJwtToken(cloud.accessToken());
    auto session = std::make_shared<test::FakeRealtimeSession>();
    session->token = cloud.accessToken();
    auto dispatcher = std::make_shared<EventDispatcher>();
    test::RecordingTelemetry telemetry;
    // No status callback and no manual timers are passed, so this manager runs in real time and
    // its status is polled.
    auto manager = std::make_shared<ConnectionManager>(
            api, session, dispatcher, nullptr, std::make_shared<ReconnectManager>(), telemetry.sink(),
            cloud.liveUrl(), std::make_shared<WebSocketManager>());
    auto passes = std::make_shared<int>(0);
    // The container starts with an empty user. The counter replaces the real hardware pass, so a
    // delivered event shows as a number.
    Container container({ currentUserProvider.overrideWithValue(
                                  std::make_shared<std::optional<AuthUser>>()),
                          realtimeRepositoryProvider.overrideWithValue(
                                  std::make_shared<RealtimeRepository>(manager, dispatcher)),
                          sharedHardwarePassProvider.overrideWithValue(
                                  std::make_shared<SharedHardwarePass>([passes] { ++*passes; })) });

    // Nobody signed in: no connection, no topic.
    EXPECT_TRUE(container.read(realtimeAutoSyncProvider)->subscriptions.empty());
    // Lets a connect that was wrongly queued run, so that the empty telemetry means something.
    test::processEvents();
    EXPECT_TRUE(telemetry.records->empty());
    EXPECT_TRUE(manager->subscribedTopics().isEmpty());

    // Signed in: the company's four topics, then the connection on a later turn.
    container.set(currentUserProvider, realtimeUserOf(cloud.companyId()));
    // Reading the provider makes it rebuild for the new user; the checks below rely on that having
    // happened.
    EXPECT_EQ(container.read(realtimeAutoSyncProvider)->subscriptions.size(), 4u);
    const QString prefix = QStringLiteral("tenant/") + cloud.companyId() + QLatin1Char('/');
    EXPECT_EQ(manager->subscribedTopics(),
              (QStringList { prefix + "orders", prefix + "inventory", prefix + "customers", prefix + "hardware" }));
    // The topics are there at once but the connection is not: it is started on a later turn of the
    // event loop.
    EXPECT_EQ(manager->status(), RealtimeStatus::disconnected);
    ASSERT_TRUE(test::waitUntil([&] { return manager->status() == RealtimeStatus::connected; }, 10000));
    // Published until one socket takes it, since the topics are sent only after the connection is
    // up.
    ASSERT_TRUE(test::waitUntil([&] { return cloud.publish(QStringLiteral("print_job.created")) == 1; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return *passes >= 1; }, 5000));
    // The polling above may lead to more than one pass, so later checks count from this value
    // instead of from zero.
    const int passesBefore = *passes;
    // This event belongs to none of the four topics, so no socket gets it.
    EXPECT_EQ(cloud.publish(QStringLiteral("payment.recorded")), 0);

    // Another company: the old listeners go, the new topics join the remembered ones and are sent.
    container.set(currentUserProvider, realtimeUserOf(QStringLiteral("baska-sirket")));
    EXPECT_EQ(container.read(realtimeAutoSyncProvider)->subscriptions.size(), 4u);
    // Topics are added and not replaced: 4 old + 4 new = 8, with the new ones at the end.
    EXPECT_EQ(manager->subscribedTopics().size(), 8);
    EXPECT_EQ(manager->subscribedTopics().last(), QStringLiteral("tenant/baska-sirket/hardware"));
    // The double publishes for its own company, the first one. Delivery to one socket shows that
    // the old topic is still active there.
    EXPECT_EQ(cloud.publish(QStringLiteral("hardware_job.created")), 1) << "the socket stays";
    ASSERT_TRUE(test::waitUntil([&] { return *passes == passesBefore + 1; }, 5000))
            << "one pass per event: the old build's listener is gone";
    // A listener left over from the old build would add a second pass, perhaps a little later, so
    // events run once more before the final count.
    test::processEvents(10);
    EXPECT_EQ(*passes, passesBefore + 1);
    // Ends the connection while the double and the session still exist.
    manager->dispose();
}

} // namespace
} // namespace korvane
