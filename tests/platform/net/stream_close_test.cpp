#include "platform/net/stream_close.h"

#include "support/coro_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace korvane::test {
namespace {

using Outcome = StreamClose::Outcome;

// How the far end takes a job it was sent whole, once this side ends the stream.
enum class Peer {
    // Reads everything, sends a status byte and ends its side on our end.
    takesAll,
    // Reads one byte and keeps the rest unread, then goes away: its system resets.
    dropsUnread,
    // Reads one byte and neither ends nor resets.
    staysOpen,
    // Took everything and ended its side before we ended ours.
    endedFirst,
};

TEST(StreamCloseTest, TellsATakenEndFromADroppedAndAnUnansweredOne)
{
    struct Case
    {
        const char *name;
        Peer peer;
        Outcome expected;
    };
    const QList<Case> cases {
        { "takes all", Peer::takesAll, Outcome::Closed },
        { "drops unread", Peer::dropsUnread, Outcome::Dropped },
        { "stays open", Peer::staysOpen, Outcome::Unanswered },
        { "ended first", Peer::endedFirst, Outcome::Dropped },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(waitUntil([&] {
            return server.hasPendingConnections()
                    && socket.state() == QAbstractSocket::ConnectedState;
        }));
        const std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        // Qt stops taking bytes from the system once its buffer is full.
        if (c.peer != Peer::takesAll && c.peer != Peer::endedFirst)
            peer->setReadBufferSize(1);
        if (c.peer == Peer::takesAll)
            QObject::connect(peer.get(), &QTcpSocket::readChannelFinished, peer.get(), [&peer] {
                peer->write("\x10");
            });

        const QByteArray job(64 * 1024, 'j');
        socket.write(job);
        ASSERT_TRUE(waitUntil(
                [&] { return socket.bytesToWrite() == 0 && peer->bytesAvailable() > 0; }));
        if (c.peer == Peer::endedFirst) {
            ASSERT_TRUE(waitUntil([&] {
                peer->readAll();
                return peer->bytesAvailable() == 0
                        && peer->state() == QAbstractSocket::ConnectedState
                        && socket.bytesToWrite() == 0;
            }));
            peer->disconnectFromHost();
            ASSERT_TRUE(
                    waitUntil([&] { return socket.state() != QAbstractSocket::ConnectedState; }));
        }

        ManualTimerSource timers;
        const auto outcome = start(StreamClose::finish(&socket, timers, 2000));
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState)
                << "the connection was taken over";
        if (c.peer == Peer::dropsUnread)
            peer->abort();
        if (c.peer == Peer::staysOpen) {
            // Nothing answers while the events settle; only the wait ends it.
            EXPECT_FALSE(waitUntil([&] { return outcome->done; }, 300));
            timers.advanceMs(2000);
        }
        ASSERT_TRUE(test::finish(outcome));
        EXPECT_EQ(*outcome->value, c.expected);
        EXPECT_EQ(timers.pendingCount(), 0);
    }
}

} // namespace
} // namespace korvane::test
