/*
 * Connects to a scale over TCP and passes what it sends to the delivery methods of IScaleAdapter.
 * connect() works on a candidate socket and stores it in m_socket only once it is connected, so a
 * non-null m_socket stands for a live connection. The callbacks set up after that compare their
 * socket with m_socket and ignore one that has been dropped. disconnect(), the destructor and a
 * close by the scale all end in dropSocket().
 */
#include "domain/hardware/tcp_scale_adapter.h"

#include "domain/hardware/hardware_failure.h"
#include "platform/async/async.h"

namespace korvane {

TcpScaleAdapter::TcpScaleAdapter(
        QString host, int port, QString defaultUnit, TimerSource *timers, QObject *parent)
    : IScaleAdapter(parent)
    , m_host(std::move(host))
    , m_port(port)
    , m_defaultUnit(std::move(defaultUnit))
    , m_timers(timers)
{ }

TcpScaleAdapter::~TcpScaleAdapter()
{
    dropSocket();
}

QString TcpScaleAdapter::deviceId() const
{
    return QStringLiteral("tcp-scale-%1:%2").arg(m_host).arg(m_port);
}

QCoro::Task<> TcpScaleAdapter::connect()
{
    if (m_socket)
        co_return;
    QPointer<TcpScaleAdapter> self(this);
    auto *socket = new QTcpSocket(this);
    Completer<QString> outcome; // empty when connected, else the failure's text
    QObject::connect(socket, &QTcpSocket::connected, socket, [outcome]() mutable {
        outcome.complete(QString());
    });
    QObject::connect(socket,
                     &QTcpSocket::errorOccurred,
                     socket,
                     [outcome, socket](QAbstractSocket::SocketError) mutable {
                         outcome.complete(socket->errorString());
                     });
    const auto timeout = (m_timers ? *m_timers : TimerSource::system())
                                 .startSingleShot(connectTimeoutMs, [outcome]() mutable {
                                     outcome.complete(QStringLiteral("Connection timed out"));
                                 });
    // Checked because the cast to 16 bits would wrap, turning 65536 into 0. The failure goes
    // through the completer, so it takes the same cleanup path as a refused connection.
    if (m_port < 0 || m_port > 65535)
        outcome.complete(QStringLiteral("Invalid port"));
    else
        socket->connectToHost(m_host, static_cast<quint16>(m_port));
    const QString failure = co_await outcome.future();
    // The adapter may have been destroyed during the wait. The socket was its child and went with
    // it, so neither may be touched.
    if (!self) {
        co_return;
    }
    // m_socket is tested again because the check at the top ran before the wait, during which
    // another connect() may have finished.
    if (!failure.isEmpty() || m_socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (failure.isEmpty())
            co_return; // another connect() won meanwhile
        throw HardwareFailure(QStringLiteral("SCALE_CONNECT_FAILED"),
                              QStringLiteral("Teraziye bağlanılamadı (%1:%2): %3")
                                      .arg(m_host)
                                      .arg(m_port)
                                      .arg(failure));
    }
    // Removes the connect-phase handlers, whose receiver is the socket itself. Those added below
    // have the adapter as receiver, which is what disconnect(this) in dropSocket() removes.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    m_socket = socket;
    restartFraming();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == m_socket)
            deliverChunk(socket->readAll());
    });
    QObject::connect(
            socket,
            &QTcpSocket::errorOccurred,
            this,
            [this, socket](QAbstractSocket::SocketError error) {
                // The scale closing the connection ends the stream; it is no failure.
                if (socket != m_socket || error == QAbstractSocket::RemoteHostClosedError)
                    return;
                deliverFailure(std::make_exception_ptr(HardwareFailure(
                        QStringLiteral("SCALE_READ_FAILED"),
                        QStringLiteral("Terazi verisi okunamadı: ") + socket->errorString())));
            });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        // The order matters: unread bytes are delivered before the end is reported, and the socket
        // is dropped last because it is still being read here.
        deliverChunk(socket->readAll());
        deliverEnd();
        dropSocket();
    });
}

QCoro::Task<> TcpScaleAdapter::disconnect()
{
    dropSocket();
    co_return;
}

void TcpScaleAdapter::dropSocket()
{
    // Cleared before abort(), so that isConnected() is already false and the callbacks' comparison
    // fails if closing the socket emits signals.
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    // Deferred because dropSocket() also runs inside this socket's own disconnected handler, where
    // deleting it at once would be invalid.
    socket->deleteLater();
}

} // namespace korvane
