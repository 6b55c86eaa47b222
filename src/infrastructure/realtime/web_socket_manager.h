#pragma once

#include "infrastructure/realtime/broadcast_stream.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QWebSocket;

namespace korvane {

// One step in the life of the realtime socket.
struct WebSocketConnectionEvent
{
    QString kind; // handshake_started, handshake_succeeded, handshake_failed, connection_closed
    std::optional<QString> error;
    std::optional<int> closeCode;
    std::optional<QString> closeReason;
};

// Owns the one realtime web socket. Its life comes out as connection events and a connected
// flag, every received frame as text, all on later turns of the event loop; only the current
// socket's callbacks count, so a replaced or dropped socket reports nothing. Text sent while no
// socket is confirmed waits in the offline queue and goes out, in order, right after the next
// confirmation.
class WebSocketManager
{
public:
    WebSocketManager() = default;
    ~WebSocketManager();
    WebSocketManager(const WebSocketManager &) = delete;
    WebSocketManager &operator=(const WebSocketManager &) = delete;

    // Drops any previous socket silently, then opens one to `url`; returns at once.
    void connect(const QString &url);
    // Never fails: what cannot be written now is queued.
    void send(const QString &text);
    // Drops the socket without any event or flag.
    void disconnect();
    // disconnect, then ends the three streams. Harmless twice.
    void dispose();

    bool isConnected() const { return m_connected; }
    // The frames waiting for a confirmed socket.
    const QStringList &offlineQueue() const { return m_offlineQueue; }

    BroadcastStream<QString> &messages() { return m_messages; }
    BroadcastStream<bool> &connectedChanges() { return m_connectedChanges; }
    BroadcastStream<WebSocketConnectionEvent> &events() { return m_events; }

private:
    void reportFailure(QWebSocket *socket, std::optional<QString> error);
    void flushQueue();

    QPointer<QWebSocket> m_socket;
    bool m_connected = false;
    bool m_failureReported = false;
    bool m_disposed = false;
    QStringList m_offlineQueue;
    BroadcastStream<QString> m_messages;
    BroadcastStream<bool> m_connectedChanges;
    BroadcastStream<WebSocketConnectionEvent> m_events;
};

} // namespace korvane
