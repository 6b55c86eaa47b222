#include "http_double/http_server.h"

#include "platform/http/http_head.h"

#include <QFile>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>


namespace korvane::http_double {
namespace {

// A head that cannot be served, and the status that says why.
struct Refusal
{
    int status;
    const char *message;
};

// Fills `request` from its head (the bytes before the empty line).
std::optional<Refusal> parseHead(QByteArrayView head,
                                 qsizetype maxBodyBytes,
                                 HttpRequest &request,
                                 bool &keepAlive,
                                 qsizetype &bodyLength)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    // Every line but the last still ends in the CR of its CRLF.
    const auto lineAt = [&lines](qsizetype i) {
        QByteArrayView line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };

    const QList<QByteArray> requestLine = lineAt(0).toByteArray().split(' ');
    if (requestLine.size() != 3 || !http::isToken(requestLine[0])
        || (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
        return Refusal { 400, "malformed request line" };
    request.method = requestLine[0];
    request.target = requestLine[1];
    const QUrl url(QString::fromUtf8("http://localhost" + request.target));
    if (!request.target.startsWith('/') || !url.isValid())
        return Refusal { 400, "malformed request target" };
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        std::pair<QByteArray, QByteArray> header;
        if (const char *refusal = http::readHeaderLine(lineAt(i), header))
            return Refusal { 400, refusal };
        request.headers.append(std::move(header));
    }

    const QByteArray connection = request.header("Connection").toLower();
    keepAlive = requestLine[2] == "HTTP/1.1" ? !connection.contains("close")
                                             : connection.contains("keep-alive");
    if (request.hasHeader("Transfer-Encoding"))
        return Refusal { 501, "chunked request bodies are not supported" };
    const char *refusal = nullptr;
    bodyLength = qsizetype(http::contentLength(request.headers, refusal).value_or(0));
    if (refusal)
        return Refusal { 400, refusal };
    if (bodyLength > maxBodyBytes)
        return Refusal { 413, "request body too large" };
    return std::nullopt;
}

// One client connection. The socket's own buffer is the read buffer: a request is taken out
// only once it is complete, and the next one is looked at only after the previous answer left.
class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket,
                   const HttpServer::Handler &handler,
                   const HttpServer::Upgrade &upgrade,
                   const HttpLimits &limits,
                   QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_handler(handler)
        , m_upgrade(upgrade)
        , m_limits(limits)
    {
        m_socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(m_limits.idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, [this] { close(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            if (!m_busy)
                m_idle.start();
            readRequests();
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        m_idle.start();
        readRequests();
    }

private:
    void readRequests()
    {
        while (!m_busy && !m_closing && m_socket->bytesAvailable() > 0) {
            const QByteArray peeked = m_socket->peek(m_limits.maxHeadBytes + 4);
            const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
            const QByteArrayView head
                    = QByteArrayView(peeked).first(headEnd < 0 ? peeked.size() : headEnd + 4);
            if (!http::hasOnlyCrlfLineEnds(head)) {
                refuse({ 400, "line ends other than CRLF" });
                return;
            }
            if (headEnd < 0) {
                if (peeked.size() > m_limits.maxHeadBytes)
                    refuse({ 431, "request head too large" });
                return;
            }
            HttpRequest request;
            bool keepAlive = true;
            qsizetype bodyLength = 0;
            if (const std::optional<Refusal> refusal = parseHead(head.first(headEnd),
                                                                 m_limits.maxBodyBytes,
                                                                 request,
                                                                 keepAlive,
                                                                 bodyLength)) {
                refuse(*refusal);
                return;
            }
            if (m_socket->bytesAvailable() < headEnd + 4 + bodyLength)
                return; // the body is still arriving
            if (request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                m_busy = true;
                m_idle.stop();
                std::optional<HttpResponse> refusal = m_upgrade(request, m_socket);
                if (!refusal) {
                    m_socket->disconnect(this);
                    m_socket = nullptr;
                    deleteLater();
                    return;
                }
                m_socket->read(headEnd + 4 + bodyLength);
                deliver(std::move(*refusal), false);
                return;
            }
            m_socket->read(headEnd + 4);
            request.body = m_socket->read(bodyLength);
            m_busy = true;
            m_idle.stop();
            deliver(m_handler(request), keepAlive);
        }
        if (m_socket && !m_closing && m_socket->bytesAvailable() > m_limits.maxBufferedBytes())
            close();
    }

    void refuse(const Refusal &refusal)
    {
        m_busy = true;
        m_idle.stop();
        deliver(HttpResponse::json(refusal.status, Json { { "message", refusal.message } }), false);
    }

    void close()
    {
        m_closing = true;
        m_idle.stop();
        m_socket->abort();
        deleteLater();
    }

    void deliver(HttpResponse response, bool keepAlive)
    {
        const std::shared_ptr<HttpGate> gate = std::move(response.gate);
        auto send = [this, response = std::move(response), keepAlive]() mutable {
            if (m_closing)
                return;
            if (response.fault == HttpResponse::Fault::Drop) {
                close();
                return;
            }
            if (!response.bodyFile.isEmpty()) {
                startStream(response, keepAlive);
                return;
            }
            const bool stall = response.fault == HttpResponse::Fault::StallBody;
            if (stall && response.body.isEmpty())
                response.body = "{}";
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                    + reasonPhrase(response.status) + "\r\n";
            for (const auto &[name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
            const bool cut = response.fault == HttpResponse::Fault::CutBody;
            if (stall || cut) {
                const qsizetype sent = response.partialBodyBytes < 0
                        ? response.body.size() / 2
                        : qMin(response.partialBodyBytes, response.body.size());
                m_socket->write(out + response.body.left(sent));
                m_closing = true;
                // A stalled body never completes; the connection stays open until the client
                // gives up. A cut one ends with the connection once its part is out.
                if (cut)
                    m_socket->disconnectFromHost();
                return;
            }
            m_socket->write(out + response.body);
            m_busy = false;
            if (!keepAlive) {
                m_closing = true;
                m_socket->disconnectFromHost();
                return;
            }
            m_idle.start();
            QTimer::singleShot(0, this, [this] { readRequests(); });
        };
        auto delayed = [this, send = std::move(send), delayMs = response.delayMs]() mutable {
            if (delayMs > 0)
                QTimer::singleShot(delayMs, this, std::move(send));
            else
                send();
        };
        if (gate)
            gate->whenOpen(this, std::move(delayed));
        else
            delayed();
    }

    // How a streamed body ends: the connection serves the next request, closes, or (a stall)
    // stays open with nothing more to send.
    enum class StreamEnd { keepAlive, close, stall };

    // Sends the head now and the file as the socket drains (or, dripping, a slice per tick), so
    // the body is never held whole.
    void startStream(const HttpResponse &response, bool keepAlive)
    {
        m_streamFile.setFileName(response.bodyFile);
        if (!m_streamFile.open(QIODevice::ReadOnly)) {
            const QByteArray body = "{\"message\":\"body file cannot be read\"}";
            m_socket->write("HTTP/1.1 500 " + reasonPhrase(500) + "\r\nContent-Type: application/json"
                            "\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\nConnection: close\r\n\r\n" + body);
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        const qint64 size = m_streamFile.size();
        const bool partial = response.fault == HttpResponse::Fault::StallBody
                || response.fault == HttpResponse::Fault::CutBody;
        m_streamLeft = !partial ? size
                                : response.partialBodyBytes < 0 ? size / 2
                                                                : qMin<qint64>(response.partialBodyBytes, size);
        const bool lengthLies = response.omitLength
                || (response.announcedLength && *response.announcedLength != size);
        m_streamEnd = response.fault == HttpResponse::Fault::StallBody ? StreamEnd::stall
                : partial || lengthLies || !keepAlive                  ? StreamEnd::close
                                                                       : StreamEnd::keepAlive;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                + reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (!response.omitLength)
            head += "Content-Length: "
                    + QByteArray::number(response.announcedLength.value_or(size)) + "\r\n";
        head += m_streamEnd == StreamEnd::keepAlive ? "Connection: keep-alive\r\n\r\n"
                                                    : "Connection: close\r\n\r\n";
        m_socket->write(head);
        if (m_streamLeft == 0) {
            finishStream();
            return;
        }
        if (response.dripBytes > 0 && response.dripIntervalMs > 0) {
            m_dripBytes = response.dripBytes;
            m_drip.setInterval(response.dripIntervalMs);
            connect(&m_drip, &QTimer::timeout, this, [this] { sendStreamSlice(m_dripBytes); });
            m_drip.start();
            return;
        }
        m_streamPump = connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pumpStream(); });
        pumpStream();
    }

    void pumpStream()
    {
        constexpr qint64 queuedCap = 256 * 1024;
        while (m_streamLeft > 0 && m_socket->bytesToWrite() < queuedCap) {
            if (!sendStreamSlice(64 * 1024))
                return;
        }
        if (m_streamLeft == 0)
            finishStream();
    }

    // False once the stream is over (ended or failed).
    bool sendStreamSlice(qint64 most)
    {
        const QByteArray slice = m_streamFile.read(qMin(most, m_streamLeft));
        if (slice.isEmpty()) {
            close();
            return false;
        }
        m_socket->write(slice);
        m_streamLeft -= slice.size();
        if (m_streamLeft == 0 && m_drip.isActive()) {
            finishStream();
            return false;
        }
        return true;
    }

    void finishStream()
    {
        m_drip.stop();
        m_drip.disconnect(this);
        disconnect(m_streamPump);
        m_streamFile.close();
        if (m_streamEnd == StreamEnd::stall) {
            m_closing = true;
            return;
        }
        if (m_streamEnd == StreamEnd::close) {
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = false;
        m_idle.start();
        QTimer::singleShot(0, this, [this] { readRequests(); });
    }

    QTcpSocket *m_socket;
    const HttpServer::Handler &m_handler;
    const HttpServer::Upgrade &m_upgrade;
    const HttpLimits &m_limits;
    QTimer m_idle;
    QFile m_streamFile;
    qint64 m_streamLeft = 0;
    StreamEnd m_streamEnd = StreamEnd::keepAlive;
    QTimer m_drip;
    qint64 m_dripBytes = 0;
    QMetaObject::Connection m_streamPump;
    bool m_busy = false;
    bool m_closing = false;
};

} // namespace

HttpServer::HttpServer(Handler handler, Upgrade upgrade, QObject *parent)
    : HttpServer(std::move(handler), std::move(upgrade), HttpLimits {}, parent)
{ }

HttpServer::HttpServer(Handler handler, Upgrade upgrade, HttpLimits limits, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_upgrade(std::move(upgrade))
    , m_limits(limits)
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] { acceptConnections(); });
}

void HttpServer::useTls(const QSslConfiguration &configuration)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    // A TLS connection is pending only once its handshake is through, after newConnection.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { acceptConnections(); });
    m_server = std::move(server);
}

bool HttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

void HttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new HttpConnection(socket, m_handler, m_upgrade, m_limits, this);
}

} // namespace korvane::http_double
