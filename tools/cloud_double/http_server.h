#pragma once

#include "http_message.h"

#include <QObject>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace korvane::cloud_double {

// A small HTTP/1.1 server on 127.0.0.1 only. It is written over QTcpServer rather than
// QHttpServer because the test control needs what QHttpServer 6.4 cannot do: hold an answer
// back, send the head of an answer and stall its body, or drop the connection unanswered.
// Requests on one connection are answered in order (keep-alive, no pipelining overlap); bodies
// need a Content-Length (chunked uploads are refused with 501). A web-socket handshake goes to
// the upgrade handler with its bytes still unread, so a QWebSocketServer can take the socket.
class HttpServer : public QObject
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // A refusal to answer over HTTP, or nullopt when the handler has taken the socket over.
    using Upgrade = std::function<std::optional<HttpResponse>(const HttpRequest &, QTcpSocket *)>;

    HttpServer(Handler handler, Upgrade upgrade, QObject *parent = nullptr);

    // Port 0 lets the system choose.
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void acceptConnections();

    QTcpServer m_server;
    Handler m_handler;
    Upgrade m_upgrade;
};

} // namespace korvane::cloud_double
