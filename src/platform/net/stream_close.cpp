#include "platform/net/stream_close.h"

#include "platform/async/completer.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {

QCoro::Task<StreamClose::Outcome>
StreamClose::finish(QTcpSocket *socket, TimerSource &timers, int ms)
{
    if (socket->state() != QAbstractSocket::ConnectedState || socket->socketDescriptor() < 0)
        co_return Outcome::Dropped;
    // A copy of the descriptor keeps the connection open once Qt has let go of its own: Qt
    // would read the answer itself and report an end and a reset alike.
    const int descriptor = ::dup(int(socket->socketDescriptor()));
    socket->abort();
    if (descriptor < 0)
        co_return Outcome::Unanswered;
    // A peer that ended or reset before our end did not wait for the whole job. Status bytes
    // waiting to be read hide that; the answer to our end still tells.
    char next = 0;
    const ssize_t peeked = ::recv(descriptor, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        ::close(descriptor);
        co_return Outcome::Dropped;
    }
    if (::shutdown(descriptor, SHUT_WR) != 0) {
        const Outcome outcome = errno == ENOTCONN ? Outcome::Dropped : Outcome::Unanswered;
        ::close(descriptor);
        co_return outcome;
    }

    Completer<Outcome> answer;
    QSocketNotifier readable(descriptor, QSocketNotifier::Read);
    // Queued: the answer ends this coroutine, which must not destroy the notifier inside its
    // own signal.
    const auto read = [answer, descriptor, &readable]() mutable {
        char discarded[512];
        for (;;) {
            // A printer may send status bytes before it ends: they are not an answer.
            const ssize_t got = ::recv(descriptor, discarded, sizeof discarded, MSG_DONTWAIT);
            if (got > 0)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            readable.setEnabled(false);
            answer.complete(got == 0 ? Outcome::Closed : Outcome::Dropped);
            return;
        }
    };
    QObject::connect(&readable, &QSocketNotifier::activated, &readable, read, Qt::QueuedConnection);
    const auto limit = timers.startSingleShot(
            ms, [answer]() mutable { answer.complete(Outcome::Unanswered); });
    const Outcome outcome = co_await answer.future();
    readable.setEnabled(false);
    ::close(descriptor);
    co_return outcome;
}

} // namespace korvane
