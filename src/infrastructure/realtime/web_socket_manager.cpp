#include "infrastructure/realtime/web_socket_manager.h"

#include <QUrl>
#include <QWebSocket>

namespace korvane {

WebSocketManager::~WebSocketManager()
{
    disconnect();
}

void WebSocketManager::connect(const QString &url)
{
    disconnect();
    m_failureReported = false;
    m_events.add({ QStringLiteral("handshake_started") });
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid()
        || (address.scheme() != QLatin1String("ws") && address.scheme() != QLatin1String("wss"))) {
        reportFailure(nullptr, QStringLiteral("Invalid web socket address: %1").arg(address.errorString()));
        return;
    }
    auto *socket = new QWebSocket;
    m_socket = socket;
    QObject::connect(socket, &QWebSocket::connected, socket, [this, socket] {
        if (socket != m_socket || m_failureReported)
            return;
        m_connected = true;
        m_events.add({ QStringLiteral("handshake_succeeded") });
        m_connectedChanges.add(true);
        flushQueue();
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket)
            reportFailure(socket, socket->errorString());
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
        if (socket == m_socket)
            reportFailure(socket, std::nullopt);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString &text) {
        if (socket == m_socket && !m_failureReported)
            m_messages.add(text);
    });
    QObject::connect(socket,
                     &QWebSocket::binaryMessageReceived,
                     socket,
                     [this, socket](const QByteArray &bytes) {
                         if (socket == m_socket && !m_failureReported)
                             m_messages.add(QString::fromUtf8(bytes));
                     });
    socket->open(address);
}

void WebSocketManager::send(const QString &text)
{
    if (m_connected && m_socket && m_socket->isValid()
        && m_socket->sendTextMessage(text) == text.toUtf8().size())
        return;
    m_offlineQueue.append(text);
}

void WebSocketManager::disconnect()
{
    m_connected = false;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->close();
    socket->deleteLater();
}

void WebSocketManager::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect();
    m_messages.close();
    m_connectedChanges.close();
    m_events.close();
}

void WebSocketManager::reportFailure(QWebSocket *socket, std::optional<QString> error)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    const bool wasConnected = m_connected;
    m_connected = false;
    WebSocketConnectionEvent event;
    event.kind = wasConnected ? QStringLiteral("connection_closed")
                              : QStringLiteral("handshake_failed");
    event.error = std::move(error);
    if (socket) {
        // Qt reports a normal code also for a socket that never received a close frame.
        if (socket->closeCode() != QWebSocketProtocol::CloseCodeNormal
            || !socket->closeReason().isEmpty() || wasConnected)
            event.closeCode = int(socket->closeCode());
        if (!socket->closeReason().isEmpty())
            event.closeReason = socket->closeReason();
    }
    m_events.add(std::move(event));
    m_connectedChanges.add(false);
}

void WebSocketManager::flushQueue()
{
    const QStringList queued = std::exchange(m_offlineQueue, {});
    for (const QString &text : queued)
        send(text);
}

} // namespace korvane
