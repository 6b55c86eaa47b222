/*
 * Turns the bytes of loopback TCP connections into HttpRequest objects and writes the handlers'
 * answers back, deliberate faults included. HttpServer gives each accepted socket to a connection
 * object, which waits for a whole request, passes it to the handler and sends the answer at once
 * or after a delay. Two flags steer that loop: m_busy holds back the next request while an answer
 * is due, and m_closing ends reading for good. A web-socket handshake leaves this path when the
 * upgrade handler keeps the socket.
 */
#include "http_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace korvane::cloud_double {
namespace {

// A head still unfinished past 64 KiB is answered with 431, and a declared body over 16 MiB with
// 413 without waiting for its bytes.
constexpr qsizetype MaxHeadBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;

// One client connection. The socket's own buffer is the read buffer: a request is taken out
// only once it is complete, and the next one is looked at only after the previous answer left.
class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket,
                   const HttpServer::Handler &handler,
                   const HttpServer::Upgrade &upgrade,
                   QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_handler(handler)
        , m_upgrade(upgrade)
    {
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readRequests(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them.
        readRequests();
    }

private:
    void readRequests()
    {
        // The buffer may hold several requests, so the loop goes on as long as answers leave at
        // once; a delayed answer keeps m_busy set and ends it.
        while (!m_busy && !m_closing && m_socket->bytesAvailable() > 0) {
            // Peeking leaves an incomplete request in the socket, so its head is parsed again when
            // more bytes arrive. The 4 extra bytes make room for the blank line after a head of
            // the full 65536 bytes.
            const QByteArray peeked = m_socket->peek(MaxHeadBytes + 4);
            const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (peeked.size() > MaxHeadBytes)
                    refuse(431, "request head too large");
                return;
            }
            HttpRequest request;
            bool keepAlive = true;
            qsizetype bodyLength = 0;
            if (!parseHead(peeked.left(headEnd), request, keepAlive, bodyLength))
                return;
            // With a head of 100 bytes and a Content-Length of 20 this waits for 124 bytes; below,
            // 104 are dropped and 20 become the body.
            if (m_socket->bytesAvailable() < headEnd + 4 + bodyLength)
                return; // the body is still arriving
            if (request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                m_busy = true;
                std::optional<HttpResponse> refusal = m_upgrade(request, m_socket);
                if (!refusal) {
                    // From here the socket belongs to the handler, which must have given it
                    // another parent: deleting this object would delete a socket that is still its
                    // child.
                    m_socket->disconnect(this);
                    m_socket = nullptr;
                    deleteLater();
                    return;
                }
                // A refused handshake is still unread, so its bytes are taken out before the
                // answer goes.
                m_socket->read(headEnd + 4 + bodyLength);
                deliver(std::move(*refusal), false);
                return;
            }
            m_socket->read(headEnd + 4);
            request.body = m_socket->read(bodyLength);
            m_busy = true;
            deliver(m_handler(request), keepAlive);
        }
    }

    // Fills the request from its head; on a malformed head answers 4xx/5xx itself and closes.
    bool
    parseHead(const QByteArray &head, HttpRequest &request, bool &keepAlive, qsizetype &bodyLength)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            refuse(400, "malformed request line");
            return false;
        }
        request.method = requestLine[0];
        request.target = requestLine[1];
        // The target is glued to a host only so that QUrl can split path and query. Without a
        // leading slash its text would run into the host name, hence the check below.
        const QUrl url(QString::fromUtf8("http://localhost" + request.target));
        if (!request.target.startsWith('/') || !url.isValid()) {
            refuse(400, "malformed request target");
            return false;
        }
        request.path = url.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(url);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Covers both a missing colon (-1) and an empty header name (0).
            if (colon <= 0) {
                refuse(400, "malformed header");
                return false;
            }
            request.headers.append(
                    std::pair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        const QByteArray connection = request.header("Connection").toLower();
        // HTTP/1.1 connections stay open unless the client says close; other 1.x versions close
        // unless it says keep-alive.
        keepAlive = requestLine[2] == "HTTP/1.1" ? !connection.contains("close")
                                                 : connection.contains("keep-alive");
        if (request.hasHeader("Transfer-Encoding")) {
            refuse(501, "chunked request bodies are not supported");
            return false;
        }
        bodyLength = 0;
        if (request.hasHeader("Content-Length")) {
            bool ok = false;
            bodyLength = request.header("Content-Length").toLongLong(&ok);
            if (!ok || bodyLength < 0) {
                refuse(400, "malformed Content-Length");
                return false;
            }
            if (bodyLength > MaxBodyBytes) {
                refuse(413, "request body too large");
                return false;
            }
        }
        return true;
    }

    // The refused request stays unread in the buffer, so the connection must close; kept open, it
    // would parse the same bytes again.
    void refuse(int status, const char *message)
    {
        m_busy = true;
        deliver(HttpResponse::json(status, Json { { "message", message } }), false);
    }

    // Sends the answer now or after delayMs. The work sits in a lambda that owns the response,
    // because a delayed send runs after this call has returned.
    void deliver(HttpResponse response, bool keepAlive)
    {
        auto send = [this, response = std::move(response), keepAlive]() mutable {
            if (response.fault == HttpResponse::Fault::Drop) {
                m_closing = true;
                m_socket->abort();
                deleteLater();
                return;
            }
            const bool stall = response.fault == HttpResponse::Fault::StallBody;
            // Half of an empty body would leave nothing missing. "{}" announces 2 bytes and sends
            // 1.
            if (stall && response.body.isEmpty())
                response.body = "{}";
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                    + reasonPhrase(response.status) + "\r\n";
            for (const auto &[name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
            if (stall) {
                // The body never completes; the connection stays open until the client gives up.
                m_socket->write(out + response.body.left(response.body.size() / 2));
                // m_busy also stays set here, so later bytes from the client are not read as
                // requests.
                m_closing = true;
                return;
            }
            m_socket->write(out + response.body);
            m_busy = false;
            if (!keepAlive) {
                m_closing = true;
                m_socket->disconnectFromHost();
                return;
            }
            // After a delayed answer no loop is running, and requests that came in meanwhile raise
            // no new readyRead; this call picks them up.
            QTimer::singleShot(0, this, [this] { readRequests(); });
        };
        // The timer is bound to this object, so if the client leaves during the delay the send is
        // dropped with it.
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, this, send);
        else
            send();
    }

    QTcpSocket *m_socket;
    const HttpServer::Handler &m_handler;
    const HttpServer::Upgrade &m_upgrade;
    bool m_busy = false;
    bool m_closing = false;
};

} // namespace

HttpServer::HttpServer(Handler handler, Upgrade upgrade, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_upgrade(std::move(upgrade))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] { acceptConnections(); });
}

bool HttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void HttpServer::acceptConnections()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new HttpConnection(socket, m_handler, m_upgrade, this);
}

} // namespace korvane::cloud_double
