/*
 * Asks a bridge program over TCP for a terminal's capabilities or for a sale. probe() and sale()
 * build a JSON request ending in a line feed and hand it to send(), which opens a socket for that
 * exchange and returns the first line received. Within send(), socket signals and timers report to
 * one completer that the coroutine awaits. Both callers turn standard exceptions from sending or
 * parsing into a HardwareFailure with their own code.
 */
#include "domain/hardware/tcp_payment_terminal_adapter.h"

#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/terminal_messages.h"
#include "platform/async/completer.h"

#include <QTcpSocket>

#include <memory>

namespace korvane {

namespace {

// Uses deleteLater() because the socket may be released while one of its own signals is still on
// the call stack, where an immediate delete would destroy an object in use.
struct BridgeSocketDeleter
{
    void operator()(QTcpSocket *socket) const
    {
        // Signals first, so closing cannot call back into the finished exchange.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
};

// The first line of `buffer` without its end (LF, CR LF or CR); nothing while none is complete.
std::optional<QByteArray> bridgeFirstLine(const QByteArray &buffer)
{
    // Stops at whichever line end comes first: "{}\r\n" is cut at the CR and gives "{}". A buffer
    // that starts with a line end gives an empty line, not "none complete".
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (buffer.at(i) == '\n' || buffer.at(i) == '\r')
            return buffer.left(i);
    }
    return std::nullopt;
}

} // namespace

// The timer source is borrowed and must outlive the adapter.
TcpPaymentTerminalAdapter::TcpPaymentTerminalAdapter(
        QString host, int port, QString vendor, QString protocol, TimerSource &timers)
    : m_host(std::move(host))
    , m_port(port)
    , m_vendor(std::move(vendor))
    , m_protocol(std::move(protocol))
    , m_timers(&timers)
{ }

QCoro::Task<QByteArray> TcpPaymentTerminalAdapter::send(QByteArray requestLine, int replyLimitMs)
{
    // Declared first and therefore destroyed last, after the buffer and the completer that the
    // callbacks borrow. The deleter's disconnect() keeps abort() from calling into those destroyed
    // locals.
    std::unique_ptr<QTcpSocket, BridgeSocketDeleter> socket(new QTcpSocket);
    QTcpSocket *raw = socket.get();
    Completer<QByteArray> reply;
    QByteArray received;
    std::unique_ptr<TimerSource::Handle> limit;
    TimerSource *timers = m_timers;

    // The captured completer is const in this non-mutable lambda, so a copy is made to settle it;
    // copies share one outcome.
    const auto fail = [reply](const QString &text) {
        Completer<QByteArray> shared = reply;
        shared.completeError(std::make_exception_ptr(AppError(text)));
    };
    QObject::connect(raw, &QTcpSocket::connected, raw, [&, fail]() mutable {
        // Replaces the connect timer's handle, so the reply gets its full time from the moment of
        // connection. A sale may thus take up to 5 seconds to connect and another 90 to be
        // answered.
        limit = timers->startSingleShot(replyLimitMs, [fail, replyLimitMs]() mutable {
            fail(QStringLiteral("yanıt %1 saniye içinde gelmedi").arg(replyLimitMs / 1000));
        });
        raw->write(requestLine);
        raw->flush();
    });
    QObject::connect(raw, &QTcpSocket::readyRead, raw, [&]() mutable {
        // TCP keeps no message borders, so pieces are collected until a line end appears; a reply
        // split over two reads is joined here.
        received += raw->readAll();
        if (std::optional<QByteArray> line = bridgeFirstLine(received))
            reply.complete(*line);
    });
    QObject::connect(raw, &QTcpSocket::errorOccurred, raw, [&, fail]() mutable {
        if (raw->error() == QAbstractSocket::RemoteHostClosedError)
            fail(QStringLiteral("bağlantı yanıt satırı gelmeden kapandı"));
        else
            fail(raw->errorString());
    });
    QObject::connect(raw, &QTcpSocket::disconnected, raw, [fail]() mutable {
        fail(QStringLiteral("bağlantı yanıt satırı gelmeden kapandı"));
    });

    // Started before connectToHost(), so the limit covers the host name lookup as well as the
    // connection itself.
    limit = timers->startSingleShot(kConnectLimitMs, [fail]() mutable {
        fail(QStringLiteral("bağlantı %1 saniye içinde kurulamadı").arg(kConnectLimitMs / 1000));
    });
    raw->connectToHost(m_host, static_cast<quint16>(m_port));
    QCoro::Task<QByteArray> replied = reply.future();
    QByteArray line = co_await std::move(replied);
    co_return line;
}

QCoro::Task<TerminalCapabilities> TcpPaymentTerminalAdapter::probe()
{
    const QString vendor = m_vendor;
    try {
        const QByteArray line = QByteArray::fromStdString(
                json::dump(terminal_messages::capabilitiesRequest(m_vendor, m_protocol)) + '\n');
        QCoro::Task<QByteArray> sending = send(line, kProbeReplyLimitMs);
        const QByteArray reply = co_await std::move(sending);
        co_return terminal_messages::readCapabilitiesReply(
                terminal_messages::parseReplyObject(reply), vendor);
    } catch (const std::exception &error) {
        throw HardwareFailure(QStringLiteral("POS_PROBE_FAILED"),
                              QStringLiteral("POS köprüsü hazır değil: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<TerminalPaymentResult> TcpPaymentTerminalAdapter::sale(PaymentRequest request)
{
    // Declared outside the try so that the approval check can follow the catch. Inside it,
    // POS_INVALID_RESPONSE would be caught and rewrapped as POS_BRIDGE_FAILED.
    TerminalPaymentResult result;
    try {
        const QByteArray line = QByteArray::fromStdString(
                json::dump(terminal_messages::saleRequest(request, m_vendor, m_protocol, false))
                + '\n');
        QCoro::Task<QByteArray> sending = send(line, kSaleReplyLimitMs);
        const QByteArray reply = co_await std::move(sending);
        result = terminal_messages::readSaleReply(terminal_messages::parseReplyObject(reply),
                                                  request.transactionId);
    } catch (const std::exception &error) {
        throw HardwareFailure(QStringLiteral("POS_BRIDGE_FAILED"),
                              QStringLiteral("POS köprüsüyle iletişim kurulamadı: ")
                                      + QString::fromUtf8(error.what()));
    }
    // Only an approval needs an authorization code; a result with another decision is returned to
    // the caller even without one.
    if (result.decision == TerminalDecision::approved && result.authorizationCode.isEmpty())
        throw HardwareFailure(QStringLiteral("POS_INVALID_RESPONSE"),
                              QStringLiteral("POS onay verdi fakat provizyon kodu döndürmedi."));
    co_return result;
}

} // namespace korvane
