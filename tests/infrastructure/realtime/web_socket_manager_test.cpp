/*
 * Runs the web-socket manager against real sockets on the loopback address and records what its
 * three streams report. Text sent without an open connection waits in a queue, which is sent in
 * order once a handshake succeeds and is kept when it fails. A close by the server is reported
 * with its code and reason, whereas the manager's own disconnect and the replacement of an open
 * socket stay silent. Since all of this arrives through the event loop, the tests wait for a
 * condition before they check.
 */
#include "infrastructure/realtime/web_socket_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace korvane {
namespace {

// A loopback web-socket server that keeps its peers and what they sent.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        // No port is given, so the system picks a free one; url() reads it back and is of use only
        // after this call.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            // Takes all waiting connections, as more than one may be pending when the signal is
            // handled.
            while (QWebSocket *peer = m_server.nextPendingConnection()) {
                peer->setParent(&m_server);
                peers.append(peer);
                QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [this](const QString &t) {
                    received.append(t);
                });
                // Only open connections stay in peers, so first() is the current one after a
                // reconnect; closedPeers keeps the total.
                QObject::connect(peer, &QWebSocket::disconnected, peer, [this, peer] {
                    ++closedPeers;
                    peers.removeAll(peer);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/live").arg(m_server.serverPort()); }

    QList<QWebSocket *> peers;
    QStringList received;
    int closedPeers = 0;
    // Last, so that it goes first and its peers' last signals still find the lists.
    QWebSocketServer m_server { QStringLiteral("loopback"), QWebSocketServer::NonSecureMode };
};

// The manager's three streams, written down as they arrive.
struct StreamLog
{
    // Must be attached before connect() to catch "handshake_started". The callbacks capture this,
    // so the log can't be copied or moved while it listens.
    explicit StreamLog(WebSocketManager &m)
    {
        events = m.events().listen([this](const WebSocketConnectionEvent &e) { kinds.append(e.kind); last = e; });
        flags = m.connectedChanges().listen([this](bool c) { connected.append(c); });
        messages = m.messages().listen([this](const QString &t) { texts.append(t); });
    }
    QStringList kinds;
    QList<bool> connected;
    QStringList texts;
    WebSocketConnectionEvent last;
    // The subscriptions are kept as members next to the lists they fill. They are declared after
    // those lists and so are destroyed before them.
    BroadcastStream<WebSocketConnectionEvent>::Subscription events;
    BroadcastStream<bool>::Subscription flags;
    BroadcastStream<QString>::Subscription messages;
};

TEST(WebSocketChannel, QueuedFramesGoOutInOrderAfterTheHandshakeAndFramesComeBack)
{
    LoopbackServer server;
    WebSocketManager manager;
    StreamLog log(manager);
    manager.connect(server.url());
    // The handshake needs the event loop, which hasn't run since connect(), so both texts are
    // still in the queue at the next check.
    manager.send(QStringLiteral("one"));
    manager.send(QStringLiteral("two"));
    EXPECT_EQ(manager.offlineQueue(), (QStringList { "one", "two" }));
    ASSERT_TRUE(test::waitUntil([&] { return server.received.size() == 2; }, 5000));
    EXPECT_EQ(server.received, (QStringList { "one", "two" }));
    EXPECT_EQ(log.kinds, (QStringList { "handshake_started", "handshake_succeeded" }));
    EXPECT_EQ(log.connected, QList<bool> { true });
    EXPECT_TRUE(manager.offlineQueue().isEmpty());
    manager.send(QStringLiteral("three"));
    ASSERT_TRUE(test::waitUntil([&] { return server.received.size() == 3; }, 5000));
    server.peers.first()->sendTextMessage(QStringLiteral("back"));
    // A binary frame is delivered on the same stream as text, here as "bytes".
    server.peers.first()->sendBinaryMessage("bytes");
    ASSERT_TRUE(test::waitUntil([&] { return log.texts.size() == 2; }, 5000));
    EXPECT_EQ(log.texts, (QStringList { "back", "bytes" }));
}

TEST(WebSocketChannel, FailedHandshakeReportsOnceAndKeepsTheQueue)
{
    // A plain TCP listener that accepts and hangs up: no web-socket handshake ever completes.
    QTcpServer refusing;
    refusing.listen(QHostAddress::LocalHost);
    QObject::connect(&refusing, &QTcpServer::newConnection, &refusing, [&] {
        while (QTcpSocket *peer = refusing.nextPendingConnection()) {
            peer->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
            peer->disconnectFromHost();
        }
    });
    // Two ways to fail: a server that answers the handshake with 401, and an address whose scheme
    // is not a web-socket one. Both must look the same to a listener.
    for (const QString &url : { QStringLiteral("ws://127.0.0.1:%1/live").arg(refusing.serverPort()),
                                QStringLiteral("http://not-a-socket/") }) {
        WebSocketManager manager;
        StreamLog log(manager);
        // Queued before connect(), so the text has been through a whole failed attempt by the time
        // the queue is checked.
        manager.send(QStringLiteral("queued"));
        manager.connect(url);
        ASSERT_TRUE(test::waitUntil([&] { return !log.connected.isEmpty(); }, 5000)) << url.toStdString();
        // Gives a second failure report time to arrive, since one attempt must yield exactly one
        // event and one false flag.
        test::processEvents(10);
        EXPECT_EQ(log.kinds, (QStringList { "handshake_started", "handshake_failed" })) << url.toStdString();
        EXPECT_EQ(log.connected, QList<bool> { false });
        EXPECT_TRUE(log.last.error.has_value());
        EXPECT_EQ(manager.offlineQueue(), QStringList { "queued" });
    }
}

TEST(WebSocketChannel, ServerCloseCarriesCodeAndReasonWhileOwnDisconnectIsSilent)
{
    LoopbackServer server;
    WebSocketManager manager;
    StreamLog log(manager);
    manager.connect(server.url());
    ASSERT_TRUE(test::waitUntil([&] { return log.connected == QList<bool> { true }; }, 5000));
    // Going away is close code 1001. The non-ASCII reason also checks that the text survives the
    // trip.
    server.peers.first()->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("bakım"));
    ASSERT_TRUE(test::waitUntil([&] { return log.connected.size() == 2; }, 5000));
    test::processEvents(10);
    // Skips the two handshake events, so a server close must add exactly one event.
    EXPECT_EQ(log.kinds.mid(2), QStringList { "connection_closed" });
    EXPECT_EQ(log.last.closeCode, 1001);
    EXPECT_EQ(log.last.closeReason, QStringLiteral("bakım"));
    EXPECT_EQ(log.connected, (QList<bool> { true, false }));

    // A new socket while one is open drops the old one without a word.
    manager.connect(server.url());
    ASSERT_TRUE(test::waitUntil([&] { return log.connected.size() == 3; }, 5000));
    manager.connect(server.url());
    ASSERT_TRUE(test::waitUntil([&] { return log.connected.size() == 4; }, 5000));
    // Skips the three events so far. No "connection_closed" may stand between the two handshakes,
    // and the flags likewise go from true to true without a false.
    EXPECT_EQ(log.kinds.mid(3),
              (QStringList { "handshake_started", "handshake_succeeded", "handshake_started",
                             "handshake_succeeded" }));
    EXPECT_EQ(log.connected, (QList<bool> { true, false, true, true }));

    const int closedBefore = server.closedPeers;
    manager.disconnect();
    ASSERT_TRUE(test::waitUntil([&] { return server.closedPeers == closedBefore + 1; }, 5000));
    // The server has seen the close by now; the extra turns let any late signal of the manager's
    // own socket show up before the counts are compared.
    test::processEvents(10);
    EXPECT_EQ(log.kinds.size(), 7) << "no event after disconnect";
    EXPECT_EQ(log.connected.size(), 4) << "no flag after disconnect";
    EXPECT_FALSE(manager.isConnected());
    // With the connection gone, sending goes back to the queue instead of failing.
    manager.send(QStringLiteral("later"));
    EXPECT_EQ(manager.offlineQueue(), QStringList { "later" });
    manager.dispose();
    // A repeated dispose must be harmless.
    manager.dispose();
}

} // namespace
} // namespace korvane
