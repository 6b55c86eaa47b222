/*
 * Drives the realtime connection manager through connecting, loss, retry, token refresh and
 * shutdown against a server double. Two clocks are at work: network traffic runs in real time and
 * is awaited by polling, while pings, time-outs and retry delays move only when a test advances
 * the manual timers. A typical test builds the manager, connects, provokes an event on the double,
 * reads the planned delay from telemetry and advances by exactly that much. Results are checked on
 * three sides: the manager's status, the recorded telemetry and the requests the double has seen.
 * A separate test covers the redaction of secrets.
 */
#include "infrastructure/network/api_client.h"
#include "infrastructure/realtime/connection_manager.h"
#include "realtime_double.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <iostream>
#include <random>

namespace korvane {
namespace {

using test::RealtimeDouble;

// One double for the suite; each test gets a manager of its own on fake time with a seeded
// jitter, over the real API client and socket.
class ConnectionManagerTest : public ::testing::Test
{
protected:
    // Must run before any fixture is constructed, because the api member already asks the double
    // for its address in its initializer.
    static void SetUpTestSuite() { s_cloud = new RealtimeDouble; }
    static void TearDownTestSuite()
    {
        delete s_cloud;
        s_cloud = nullptr;
    }

    ConnectionManagerTest()
    {
        // The double outlives the single test, so its state is reset first; the tests count its
        // requests from zero.
        cloud().control(QStringLiteral("reset"));
        session->token = cloud().accessToken();
        api->setJwtToken(cloud().accessToken());
    }
    ~ConnectionManagerTest() override
    {
        // Prints the telemetry only for a failed test, as it shows the order in which the manager
        // took its steps.
        if (HasFailure()) {
            for (const auto &r : *telemetry.records)
                std::cerr << json::dump(r.fields) << "\n";
        }
        // The pointer is null when a test ends before build(). Disposing comes before the event
        // run, so that work already queued is finished while the fixture's members still exist.
        if (manager)
            manager->dispose();
        test::processEvents();
    }

    static RealtimeDouble &cloud() { return *s_cloud; }

    // Creates the manager but does not connect it, so a test can change the session, script the
    // double or subscribe first. An empty url means the double's live address.
    void build(QString url = {})
    {
        // The engine is held through a shared pointer so that copies of the callback draw from one
        // sequence. The fixed seed gives the same jitter in each run.
        auto engine = std::make_shared<std::mt19937>(7);
        backoff = std::make_shared<ReconnectManager>(
                [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); });
        manager = std::make_shared<ConnectionManager>(
                api, session, dispatcher, [this](RealtimeStatus s) { statuses.append(s); }, backoff,
                telemetry.sink(), url.isEmpty() ? cloud().liveUrl() : url, socket, timers);
    }
    // Returns when the attempt's coroutine is done, which need not mean that the socket is open;
    // tests that need an open socket call waitStatus() afterwards.
    void connect() { QCoro::waitFor(manager->connect()); }
    // The limit is real time. Waiting here does not move the manual timers, so a retry that is due
    // later will not start by itself.
    bool waitStatus(RealtimeStatus status, int ms = 10000)
    {
        return test::waitUntil([&] { return manager->status() == status; }, ms);
    }
    // Waits until a published event of `type` reaches a socket of the company.
    bool waitDelivered(const QString &type)
    {
        // Publishes again on each poll, because a topic reaches the server some time after it was
        // subscribed and an event sent before that is delivered to nobody.
        return test::waitUntil([&] { return cloud().publish(type) == 1; }, 5000);
    }
    // Gives the delay of the newest planned retry, jitter included, or -1 when none was recorded.
    // Tests advance by this value instead of a fixed one.
    int scheduledDelay() const
    {
        const auto *record = telemetry.last(QStringLiteral("ws_reconnect_scheduled"));
        return record ? record->fields.value("delay_ms", -1) : -1;
    }
    void subscribeOrders()
    {
        manager->subscribe(QStringLiteral("tenant/") + cloud().companyId() + QStringLiteral("/orders"));
    }

    static inline RealtimeDouble *s_cloud = nullptr;
    // Declared first and so destroyed last, after the manager and the backoff.
    ManualTimerSource timers;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud().baseUrl());
    std::shared_ptr<test::FakeRealtimeSession> session = std::make_shared<test::FakeRealtimeSession>();
    std::shared_ptr<EventDispatcher> dispatcher = std::make_shared<EventDispatcher>();
    std::shared_ptr<WebSocketManager> socket = std::make_shared<WebSocketManager>();
    std::shared_ptr<ReconnectManager> backoff;
    test::RecordingTelemetry telemetry;
    // Every status the manager reports, in order. The manager's callback writes to it through the
    // fixture, so the manager must not report after the fixture is gone.
    QList<RealtimeStatus> statuses;
    std::shared_ptr<ConnectionManager> manager;
};

TEST_F(ConnectionManagerTest, FirstConnectionUsesTicketAndCountZeroAndSendsTopics)
{
    // The address already carries a query with an old ticket. Exactly two items may be left later,
    // so the old query has to be replaced, not extended.
    build(cloud().liveUrl() + QStringLiteral("?stale=1&ticket=old"));
    // Subscribed before there is a socket: the topic must be remembered and sent once the
    // connection is up.
    subscribeOrders();
    QStringList received;
    auto events = dispatcher->onTopic(QStringLiteral("orders")).listen(
            [&](const RealtimeEvent &e) { received.append(e.type); });
    connect();
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    EXPECT_EQ(statuses.first(), RealtimeStatus::connecting);
    const QStringList queries = cloud().liveQueries();
    ASSERT_EQ(queries.size(), 1);
    const QUrlQuery query(queries.first());
    EXPECT_EQ(query.queryItems().size(), 2) << queries.first().toStdString();
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("ticket")).isEmpty());
    EXPECT_NE(query.queryItemValue(QStringLiteral("ticket")), QStringLiteral("old"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("reconnectCount")), QStringLiteral("0"));

    ASSERT_TRUE(waitDelivered(QStringLiteral("order.created"))) << "re-sent topic";
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }, 5000));
    EXPECT_EQ(received.first(), QStringLiteral("order.created"));
    EXPECT_EQ(*telemetry.uploads, 1);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_connected")), 1);
    // Zero sockets get this event because only the orders topic has been subscribed so far. Once
    // inventory is added the same event arrives, without a reconnect.
    EXPECT_EQ(cloud().publish(QStringLiteral("price.changed")), 0);
    manager->subscribe(QStringLiteral("tenant/") + cloud().companyId() + QStringLiteral("/inventory"));
    EXPECT_TRUE(waitDelivered(QStringLiteral("price.changed"))) << "sent at once while connected";

    connect(); // a second call while connected opens nothing
    // Gives a wrongly opened second socket time to show up before the requests are counted.
    test::processEvents(10);
    EXPECT_EQ(cloud().liveQueries().size(), 1);
    EXPECT_EQ(manager->subscribedTopics().size(), 2);
}

TEST_F(ConnectionManagerTest, ServerCloseReconnectsAfterTwoSecondsWithCountOne)
{
    build();
    subscribeOrders();
    connect();
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    // The server closes with a code and a reason of its own, and both must reach the telemetry
    // unchanged.
    cloud().control(QStringLiteral("realtime/close"), Json { { "code", 1001 }, { "reason", "yeniden" } });
    ASSERT_TRUE(waitStatus(RealtimeStatus::reconnecting));
    const auto *closed = telemetry.last(QStringLiteral("ws_connection_closed"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->fields.value("close_code", 0), 1001);
    EXPECT_EQ(json::text(closed->fields, "close_reason"), QStringLiteral("yeniden"));
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_disconnected")), 1);
    const int delay = scheduledDelay();
    // The first retry waits at least 2 s, with up to 20% on top: 2000 × 1.2 = 2400.
    EXPECT_GE(delay, 2000);
    EXPECT_LE(delay, 2400);
    // Stops one millisecond short. With a delay of 2150 the clock stands at 2149 and no second
    // request may exist; the next millisecond starts it.
    timers.advanceMs(delay - 1);
    test::processEvents(10);
    EXPECT_EQ(cloud().liveQueries().size(), 1) << "nothing before the delay";
    timers.advanceMs(1);
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    const QStringList queries = cloud().liveQueries();
    ASSERT_EQ(queries.size(), 2);
    EXPECT_EQ(QUrlQuery(queries[1]).queryItemValue(QStringLiteral("reconnectCount")), QStringLiteral("1"));
    EXPECT_TRUE(waitDelivered(QStringLiteral("order.created"))) << "topics sent again";
    // The attempt that succeeded was sent with count 1, and only then does the counter go back to
    // 0.
    EXPECT_EQ(backoff->attempt(), 0);
}

TEST_F(ConnectionManagerTest, MissingPongDropsTenSecondsAfterThePingAndComesBack)
{
    build();
    connect();
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    // The double stays connected but no longer answers pings, so the loss can be noticed only
    // through the time-out.
    cloud().control(QStringLiteral("realtime/pong"), Json { { "enabled", false } });
    // The ping goes out at 30000 ms and its time-out is due at 40000. The next step reaches 39999,
    // where the connection must still stand, and the last millisecond drops it.
    timers.advanceMs(30000);
    timers.advanceMs(9999);
    test::processEvents(10);
    EXPECT_EQ(manager->status(), RealtimeStatus::connected);
    timers.advanceMs(1);
    // Checked without waiting, since the status has to change within the timer's callback.
    EXPECT_EQ(manager->status(), RealtimeStatus::reconnecting);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_disconnected")), 1);
    // Pongs are switched on again before the retry, or the new connection would be lost in the
    // same way.
    cloud().control(QStringLiteral("realtime/pong"), Json { { "enabled", true } });
    timers.advanceMs(scheduledDelay());
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    // Answered pings keep it: each pong is in before the time-out is due.
    int pongs = 0;
    // Each frame containing the word adds one, as the test result converts to 0 or 1.
    auto frames = socket->messages().listen([&](const QString &text) {
        pongs += text.contains(QLatin1String("pong"));
    });
    for (int i = 1; i <= 3; ++i) {
        // Each round ends 10 s after its ping, so the next ping is only 20 s away: pings fall at
        // 30, 60 and 90 s, and the checks at 40, 70 and 100 s.
        timers.advanceMs(i == 1 ? 30000 : 20000); // pings every 30 s from the connection
        // The pong travels in real time. Advancing before it has arrived would let the time-out
        // fire on a healthy connection.
        ASSERT_TRUE(test::waitUntil([&] { return pongs == i; }, 5000));
        timers.advanceMs(10000);
        EXPECT_EQ(manager->status(), RealtimeStatus::connected);
    }
    // Still the one loss from the first part.
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_disconnected")), 1);
}

TEST_F(ConnectionManagerTest, FailedAttemptsBeforeTheSocketGrowTheCount)
{
    build();
    // Two ticket answers fail: a 500, then one without a ticket, then an empty one.
    cloud().control(QStringLiteral("script"),
                    Json { { "path", "/api/v1/realtime/ticket" }, { "status", 500 }, { "count", 1 } });
    // The scripted 500 ends the attempt before a socket exists, so the status can be checked as
    // soon as the call returns.
    connect();
    EXPECT_EQ(manager->status(), RealtimeStatus::reconnecting);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_connect_exception")), 1);
    // An absent ticket and an empty one must end in the same error. The first body has no ticket
    // key, so the expected total is 2 + 0 = 2; the second has one, giving 2 + 1 = 3.
    for (const Json &body : { Json::object(), Json { { "ticket", "" } } }) {
        cloud().control(QStringLiteral("script"),
                        Json { { "path", "/api/v1/realtime/ticket" }, { "status", 200 }, { "body", body } });
        // Fires the retry planned by the previous failure; the script must be in place before
        // that.
        timers.advanceMs(scheduledDelay());
        ASSERT_TRUE(test::waitUntil([&] {
            return telemetry.count(QStringLiteral("ws_connect_exception")) == 2 + int(body.contains("ticket"));
        }, 5000));
        EXPECT_TRUE(json::text(telemetry.last(QStringLiteral("ws_connect_exception"))->fields, "error_message")
                            .contains(QStringLiteral("Realtime ticket is missing")));
    }
    EXPECT_EQ(backoff->attempt(), 3);
    const int delay = scheduledDelay();
    // After the third failure the range fits 8 s give or take 20%: 8000 - 1600 = 6400 and 8000 +
    // 1600 = 9600.
    EXPECT_GE(delay, 6400);
    EXPECT_LE(delay, 9600);
    EXPECT_EQ(statuses.first(), RealtimeStatus::connecting);
    timers.advanceMs(delay);
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    EXPECT_EQ(statuses.count(RealtimeStatus::connecting), 1) << "later attempts show reconnecting";
    // The first live request already carries count 3, because the three failed attempts ended at
    // the ticket and never reached the live address.
    EXPECT_EQ(QUrlQuery(cloud().liveQueries().first()).queryItemValue(QStringLiteral("reconnectCount")),
              QStringLiteral("3"));
    // The counter starts over: the next loss waits 2 to 2.4 s.
    cloud().control(QStringLiteral("realtime/close"), Json { { "code", 1000 } });
    ASSERT_TRUE(waitStatus(RealtimeStatus::reconnecting));
    EXPECT_GE(scheduledDelay(), 2000);
    EXPECT_LE(scheduledDelay(), 2400);
}

TEST_F(ConnectionManagerTest, HandshakeFailureIsRecordedTwiceAndRetriedOnce)
{
    // The ticket request still works, but this path differs from the live one, so the failure
    // comes from the socket's handshake.
    build(QStringLiteral("ws://127.0.0.1:%1/api/v1/realtime/elsewhere").arg(cloud().process().port()));
    connect();
    ASSERT_TRUE(waitStatus(RealtimeStatus::reconnecting));
    // Late socket signals get a chance to arrive, so that a second retry planned for the same
    // failure would be counted.
    test::processEvents(10);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_handshake_failed")), 1);
    EXPECT_EQ(telemetry.last(QStringLiteral("ws_handshake_failed"))->level, LogLevel::warning);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_disconnected")), 1);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_reconnect_scheduled")), 1);
    // Only the retry timer may be left; no timer of the failed attempt stays behind.
    EXPECT_EQ(timers.pendingCount(), 1);
}

TEST_F(ConnectionManagerTest, EndsWithoutRetry)
{
    // No user: disconnected, no timer.
    build();
    // With no user the attempt ends quietly: no retry is planned, since waiting alone would not
    // bring a user.
    session->user = false;
    connect();
    EXPECT_EQ(manager->status(), RealtimeStatus::disconnected);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_connect_skipped_no_user")), 1);
    EXPECT_FALSE(manager->hasReconnectTimer());

    // disconnect of an open socket: no loss recorded, no retry, no socket left.
    session->user = true;
    connect();
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    manager->disconnect();
    EXPECT_EQ(manager->status(), RealtimeStatus::disconnected);
    // The socket's close may be signalled after disconnect() has returned. It must not be taken
    // for a loss and start a retry.
    test::processEvents(20);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_disconnected")), 0);
    EXPECT_FALSE(manager->hasReconnectTimer());
    // The command answers with the number of sockets it closed. The default of -1 keeps an answer
    // without that field from passing as zero.
    EXPECT_TRUE(test::waitUntil([&] {
        return cloud().control(QStringLiteral("realtime/close")).value("closed", -1) == 0;
    }, 5000));
}

TEST_F(ConnectionManagerTest, TokenRefreshRules)
{
    build();
    // No token and a refresh that brings none: deferred with a timer.
    session->token.reset();
    // The fake session has no new token to give, so its refresh returns false without throwing,
    // which is a different path from the refused refreshes below.
    connect();
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_auth_token_unavailable")), 1);
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_token_unavailable_deferring")), 1);
    EXPECT_EQ(manager->status(), RealtimeStatus::reconnecting);
    // At the timer, a refresh still without a token defers again.
    timers.advanceMs(scheduledDelay());
    ASSERT_TRUE(test::waitUntil([&] { return telemetry.count(QStringLiteral("ws_refresh_rejected_deferring")) == 1; }, 2000));
    EXPECT_EQ(manager->status(), RealtimeStatus::reconnecting);
    // One attempt for the deferred connect and one for the deferred retry.
    EXPECT_EQ(backoff->attempt(), 2);
    // A 401 on the refresh ends the session for good.
    session->refreshFailsWith = 401;
    timers.advanceMs(scheduledDelay());
    ASSERT_TRUE(test::waitUntil([&] { return !session->expired.empty(); }, 2000));
    EXPECT_EQ(session->expired.front().first,
              QStringLiteral("WebSocket oturumu kalıcı olarak yetkilendirilemedi (401 Unauthorized)"));
    EXPECT_EQ(session->expired.front().second, QStringLiteral("ws_auth_unauthorized"));
    EXPECT_EQ(telemetry.count(QStringLiteral("ws_refresh_rejected_permanent")), 1);
    EXPECT_EQ(manager->status(), RealtimeStatus::disconnected);
    EXPECT_FALSE(manager->hasReconnectTimer());
    // Any other refresh failure retries.
    session->refreshFailsWith = 503;
    // Expiring the session has cleared the user and the token. The user must come back or the
    // connect would be skipped; the token stays empty so that a refresh is needed.
    session->user = true;
    connect();
    timers.advanceMs(scheduledDelay());
    // One exception comes from the connect itself and the second from the retry fired by the
    // timer.
    ASSERT_TRUE(test::waitUntil([&] { return telemetry.count(QStringLiteral("ws_refresh_exception")) == 2; }, 2000));
    EXPECT_EQ(manager->status(), RealtimeStatus::reconnecting);
    EXPECT_TRUE(manager->hasReconnectTimer());
}

TEST_F(ConnectionManagerTest, DisconnectDuringTheTicketWaitOpensNoSocket)
{
    build();
    cloud().control(QStringLiteral("script"), Json { { "path", "/api/v1/realtime/ticket" }, { "hold", true } });
    // The task is kept and not awaited yet, because the double holds back the ticket answer and
    // the attempt cannot finish.
    auto attempt = manager->connect();
    // Disconnecting is of use to this test only once the request has reached the double; earlier,
    // the attempt might not be waiting for the ticket at all.
    ASSERT_TRUE(test::waitUntil([&] {
        return !cloud().control(QStringLiteral("received"), Json { { "path", "/api/v1/realtime/ticket" } })
                        .value("requests", Json::array())
                        .empty();
    }, 5000));
    manager->disconnect();
    cloud().control(QStringLiteral("release"));
    // The ticket now arrives after the disconnect. The attempt must run to its end and drop the
    // ticket without opening a socket.
    QCoro::waitFor(std::move(attempt));
    test::processEvents(20);
    EXPECT_TRUE(cloud().liveQueries().isEmpty());
    EXPECT_EQ(manager->status(), RealtimeStatus::disconnected);
    EXPECT_FALSE(manager->hasReconnectTimer());
    // The next connect works as usual.
    connect();
    EXPECT_TRUE(waitStatus(RealtimeStatus::connected));
}

// Pairs of input and expected text for the redaction. A value ends at an ampersand or a blank,
// parameter names match in any case and keep their spelling, while the JWT pattern is
// case-sensitive. A name that merely ends in token, such as mytoken, is left alone.
TEST(RealtimeRedaction, SecretsNeverReachTelemetry)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        { "wss://h/live?token=abc&reconnectCount=2", "wss://h/live?token=[REDACTED]&reconnectCount=2" },
        { "wss://h/live?reconnectCount=0&TOKEN=abc def", "wss://h/live?reconnectCount=0&TOKEN=[REDACTED] def" },
        { "wss://h/live?ticket=t-1%2B2&reconnectCount=0", "wss://h/live?ticket=[REDACTED]&reconnectCount=0" },
        { "header Authorization: bearer abc.def rest", "header Authorization: Bearer [REDACTED] rest" },
        { "jwt eyJhbGciOi.eyJzdWIiOjF9.sig_-1 end", "jwt [JWT_REDACTED] end" },
        { "EYJa.b.c stays (case-sensitive)", "EYJa.b.c stays (case-sensitive)" },
        { "ws://h/live?mytoken=keep", "ws://h/live?mytoken=keep" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(redactRealtimeSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
} // namespace korvane
