#pragma once

#include "http_double/http_message.h"

#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;
class QTcpSocket;

namespace korvane::http_double {

// What one connection may make the server hold.
struct HttpLimits
{
    qsizetype maxHeadBytes = 64 * 1024;
    qsizetype maxBodyBytes = 16 * 1024 * 1024;
    // A connection that sends nothing for this long while no answer of ours is pending is closed.
    std::chrono::milliseconds idleTimeout { 60000 };

    // The most a connection may have buffered: one whole request. More arrives only from a client
    // that sends on while its answer is held back, and it is cut off.
    qsizetype maxBufferedBytes() const { return maxHeadBytes + 4 + maxBodyBytes; }
};

// A small HTTP/1.1 server on 127.0.0.1 only, for the test and development peers. It is written
// over QTcpServer rather than QHttpServer because the peers need what QHttpServer 6.4 cannot do:
// hold an answer back, send the head of an answer and stall its body, or drop the connection
// unanswered.
//
// Requests on one connection are answered in order (keep-alive, no pipelining overlap); bodies
// need a Content-Length (chunked uploads are refused with 501). Heads are read strictly, since a
// lenient reader lets a request be smuggled past another: lines end in CRLF, header names are
// tokens with the colon right after them, folded lines and differing Content-Length values are
// refused with 400. A web-socket handshake goes to the upgrade handler with its bytes still
// unread, so a QWebSocketServer can take the socket.
class HttpServer : public QObject
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // A refusal to answer over HTTP, or nullopt when the handler has taken the socket over.
    using Upgrade = std::function<std::optional<HttpResponse>(const HttpRequest &, QTcpSocket *)>;

    HttpServer(Handler handler, Upgrade upgrade, QObject *parent = nullptr);
    HttpServer(Handler handler, Upgrade upgrade, HttpLimits limits, QObject *parent = nullptr);

    // Serves HTTPS with the certificate and key of `configuration`; call it before listen().
    void useTls(const QSslConfiguration &configuration);
    // Port 0 lets the system choose.
    bool listen(quint16 port);
    quint16 port() const { return m_server->serverPort(); }
    QString errorString() const { return m_server->errorString(); }

private:
    void acceptConnections();

    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    Upgrade m_upgrade;
    HttpLimits m_limits;
};

} // namespace korvane::http_double
