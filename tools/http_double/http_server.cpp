#include "http_double/http_server.h"

#include <QFile>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace korvane::http_double {
namespace {

// A head that cannot be served, and the status that says why.
struct Refusal
{
    int status;
    const char *message;
};

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

QByteArrayView trimmedSpaces(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Every CR in the head must start a CRLF and every LF end one.
bool hasOnlyCrlfLineEnds(QByteArrayView head)
{
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r'))
            return false;
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] != '\n')
            return false;
    }
    return true;
}

// The body length from every Content-Length header (each may be a list): all the values must be
// the same run of digits, or another reader of the stream could take a different length.
std::optional<Refusal> readContentLength(const HeaderList &headers, qsizetype &length)
{
    std::optional<QByteArrayView> agreed;
    for (const auto &[name, value] : headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(',')) {
            const QByteArrayView digits = trimmedSpaces(item);
            const bool numeric = !digits.isEmpty() && digits.size() <= 18
                    && std::all_of(digits.begin(), digits.end(), [](char c) {
                           return c >= '0' && c <= '9';
                       });
            if (!numeric)
                return Refusal { 400, "malformed Content-Length" };
            if (agreed && digits.toLongLong() != agreed->toLongLong())
                return Refusal { 400, "differing Content-Length values" };
            agreed = digits;
        }
    }
    length = agreed ? qsizetype(agreed->toLongLong()) : 0;
    return std::nullopt;
}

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
    if (requestLine.size() != 3 || !isToken(requestLine[0])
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
        const QByteArrayView line = lineAt(i);
        if (line.startsWith(' ') || line.startsWith('\t'))
            return Refusal { 400, "folded header line" };
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !isToken(line.first(colon)))
            return Refusal { 400, "malformed header name" };
        request.headers.append(std::pair(line.first(colon).toByteArray(),
                                         trimmedSpaces(line.sliced(colon + 1)).toByteArray()));
    }

    const QByteArray connection = request.header("Connection").toLower();
    keepAlive = requestLine[2] == "HTTP/1.1" ? !connection.contains("close")
                                             : connection.contains("keep-alive");
    if (request.hasHeader("Transfer-Encoding"))
        return Refusal { 501, "chunked request bodies are not supported" };
    if (const std::optional<Refusal> refusal = readContentLength(request.headers, bodyLength))
        return refusal;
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
            if (!hasOnlyCrlfLineEnds(head)) {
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
