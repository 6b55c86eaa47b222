/*
 * Drives the realtime channel from end to end: a signed-in client gets a ticket over HTTP, the
 * ticket opens a web socket, and subscriptions decide which pushed changes arrive on it.
 * `LiveSocket` collects frames as they come in and hands them out one by one in order of arrival.
 * An unexpected frame is therefore not skipped but turns up in the next check and fails it.
 * Control calls then inject an event, silence the pongs and close the socket.
 */
#include "cloud_double_client.h"

#include <QWebSocket>

#include <vector>

namespace korvane::test {
namespace {

// A web-socket client of the realtime channel that keeps every frame it received.
class LiveSocket
{
public:
    explicit LiveSocket(const QString &url)
    {
        // Connected before `open`, so no early frame is missed. The handler captures `this`, so
        // the object has to stay where it was built.
        QObject::connect(&m_socket,
                         &QWebSocket::textMessageReceived,
                         &m_socket,
                         [this](const QString &text) {
                             // Text that does not parse is kept as null, which `next` returns just
                             // as it does on a timeout.
                             frames.push_back(json::parse(text.toUtf8()).value_or(Json()));
                         });
        m_socket.open(QUrl(url));
    }

    // Waits for the handshake's outcome: true once open, false once refused or failed.
    bool waitConnected()
    {
        // Stops at either final state, so a refusal does not cost the full ten seconds. The wait's
        // result is not used: if the time runs out while still connecting, the state check below
        // gives false.
        waitUntil(
                [this] {
                    return m_socket.state() == QAbstractSocket::ConnectedState
                            || m_socket.state() == QAbstractSocket::UnconnectedState;
                },
                10000);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    bool waitClosed()
    {
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                         10000);
    }
    void send(const Json &frame)
    {
        m_socket.sendTextMessage(QString::fromStdString(json::dump(frame)));
    }
    // The next frame after the ones already seen, or null when none comes in time.
    Json next(int timeoutMs = 5000)
    {
        // `m_seen` is the index of the next unread frame. After two reads it is 2, so a third
        // frame has to bring the size to 3; frames that came earlier are returned at once.
        if (!waitUntil([this] { return frames.size() > m_seen; }, timeoutMs))
            return Json();
        return frames[m_seen++];
    }

    QWebSocket &socket() { return m_socket; }
    // Declared before the socket and so destroyed after it, which keeps the list alive for as long
    // as the handler can run.
    std::vector<Json> frames;

private:
    QWebSocket m_socket;
    std::size_t m_seen = 0;
};

class RealtimeTest : public CloudDoubleTest
{
protected:
    // Needs a signed-in client and asks for a new ticket on each call. EXPECT is used because
    // ASSERT returns without a value and would not compile in a function that returns a string.
    QString liveUrl()
    {
        const Reply ticket = client->post("/realtime/ticket", Json::object());
        EXPECT_EQ(ticket.status, 200) << ticket.body.toStdString();
        return QStringLiteral("ws://127.0.0.1:%1/api/v1/realtime/live?ticket=%2&reconnectCount=0")
                .arg(cloud().port())
                .arg(json::text(ticket.json(), "ticket"));
    }
};

TEST_F(RealtimeTest, TicketOpensOneSocketThatAnswersPingsAndCarriesItsTopics)
{
    const Account account = registerAndLogin("canli@example.com");
    // Kept in a variable so the same ticket can be tried a second time below.
    const QString url = liveUrl();
    LiveSocket live(url);
    ASSERT_TRUE(live.waitConnected());

    live.send(Json { { "action", "ping" } });
    EXPECT_EQ(live.next(), (Json { { "action", "pong" } }));

    // Topics begin with the tenant's company id, which is what separates an allowed subscription
    // from a forbidden one.
    const std::string own = "tenant/" + account.companyId.toStdString() + "/customers";
    live.send(Json { { "action", "subscribe" }, { "topic", own }, { "correlationId", "1" } });
    EXPECT_EQ(live.next()["action"], "subscribed");
    live.send(Json { { "action", "subscribe" },
                     { "topic", "tenant/another-company/customers" },
                     { "correlationId", "2" } });
    // The refusal is a frame on the open socket; the connection and the first subscription carry
    // on.
    EXPECT_EQ(live.next()["status"], "forbidden");

    // A product change is not for the customers topic; the customer change is.
    const Json mutations = Json::array({ Json { { "mutation_id", "m-p" },
                                                { "entity_type", "product" },
                                                { "entity_id", "p-1" },
                                                { "operation", "UPSERT" },
                                                { "base_revision", 0 },
                                                { "payload", Json::object() } },
                                         Json { { "mutation_id", "m-c" },
                                                { "entity_type", "customer" },
                                                { "entity_id", "c-1" },
                                                { "operation", "UPSERT" },
                                                { "base_revision", 0 },
                                                { "payload", Json::object() } } });
    ASSERT_EQ(client->post("/api/v4/sync/push",
                           Json { { "device_activation_id", "act" },
                                  { "device_id", "device-A" },
                                  { "mutations", mutations } })
                      .status,
              200);
    const Json event = live.next();
    EXPECT_EQ(event["type"], "customer.updated");
    EXPECT_EQ(event["tenantId"], account.companyId.toStdString());
    // The event carries the mutation's id here, not the correlation id "1" of the subscription.
    EXPECT_EQ(event["correlationId"], "m-c");
    EXPECT_EQ(event["version"], 1);
    EXPECT_EQ(event["payload"]["entity_id"], "c-1");
    // The push numbers its mutations in order: the product takes revision 1 and the customer 2.
    // The event's own `version` is a separate number and stays 1.
    EXPECT_EQ(event["payload"]["revision"], 2);
    EXPECT_EQ(event["payload"]["device_id"], "device-A");

    // `delivered` counts the sockets reached: the one subscribed above.
    EXPECT_EQ(client->control("realtime/event",
                              Json { { "company_id", account.companyId.toStdString() },
                                     { "type", "customer.debt_changed" } })["delivered"],
              1);
    EXPECT_EQ(live.next()["type"], "customer.debt_changed");

    // The ticket was spent by the first handshake.
    LiveSocket again(url);
    EXPECT_FALSE(again.waitConnected());

    client->control("realtime/pong", Json { { "enabled", false } });
    live.send(Json { { "action", "ping" } });
    // A short wait, because success means that it runs out completely.
    EXPECT_TRUE(live.next(300).is_null());

    // Uses `controlReply` because the status itself is checked. The refused code must leave the
    // socket open for the close that follows.
    EXPECT_EQ(client->controlReply("realtime/close", Json { { "code", 4001 } }).status, 400);
    client->control("realtime/close", Json { { "code", 1008 }, { "reason", "test" } });
    // An ASSERT, since the close code and reason mean nothing until the socket has closed. Code
    // 1008 is the one Qt names `CloseCodePolicyViolated`.
    ASSERT_TRUE(live.waitClosed());
    EXPECT_EQ(live.socket().closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(live.socket().closeReason(), "test");
}

} // namespace
} // namespace korvane::test
