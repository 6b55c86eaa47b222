#pragma once

#include "http.h"
#include "request_context.h"

#include "platform/json/json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWebSocketServer>

#include <optional>

class QTcpSocket;
class QWebSocket;

namespace korvane::cloud_double {

// The realtime channel: a single-use ticket over the API, then the web socket
// "/api/v1/realtime/live?ticket=…&reconnectCount=…" on the same port. The socket answers pings
// with pongs, acknowledges subscriptions to its own company's topics ("tenant/<company>/<name>")
// and carries events {id, type, tenantId, timestamp, payload, version, correlationId} to the
// sockets whose topics match the event's type.
class RealtimeHub : public QObject
{
public:
    explicit RealtimeHub(QObject *parent = nullptr);
    ~RealtimeHub() override;

    HttpResponse issueTicket(const RequestContext &context);
    // For a web-socket handshake: a refusal to answer over HTTP, or nullopt when the socket has
    // been taken over (its handshake bytes still unread).
    std::optional<HttpResponse> upgrade(const HttpRequest &request, QTcpSocket *socket);

    // An accepted sync change, told to the company's other sockets.
    void publishChange(const QString &companyId, const Json &change);
    // Sends the event to the company's sockets subscribed to a matching topic; their number.
    int publish(const QString &companyId,
                const QString &type,
                const Json &payload,
                const QString &correlationId);

    // Test control.
    int closeAll(int code, const QString &reason);
    void setAnswerPings(bool answer) { m_answerPings = answer; }

private:
    struct Ticket
    {
        QString companyId;
        qint64 expiresAt = 0;
    };
    struct Client
    {
        QString companyId;
        QSet<QString> topics; // topic names, after "tenant/<company>/"
    };

    void adopt(QWebSocket *socket);
    void receive(QWebSocket *socket, const QString &text);
    static void sendJson(QWebSocket *socket, const Json &frame);

    QWebSocketServer m_server;
    QHash<QString, Ticket> m_tickets; // by the ticket's hash, until used or expired
    QHash<QString, QString> m_admitted; // ticket → company, between handshake check and socket
    QHash<QWebSocket *, Client> m_clients;
    bool m_answerPings = true;
};

} // namespace korvane::cloud_double
