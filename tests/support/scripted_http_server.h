#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace korvane::test {

// One request as it reached the server.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const
    {
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
    // Position of the header among those sent; -1 when absent.
    qsizetype headerIndex(const QByteArray &name) const;
};

// How the server answers one request.
struct HttpReply
{
    enum class Mode {
        complete, // the whole answer
        noAnswer, // nothing, the connection stays open
        stallBody, // status, headers and `partialBytes` of the body, then silence
        closeMidBody, // status, headers and `partialBytes` of the body, then the connection closes
        endlessBody, // status, headers, then `body` (64 KB of "x" when empty) again and again
        endlessChunks // the same as chunks of a chunked transfer, which announces no length
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    Mode mode = Mode::complete;
    int delayMs = 0;
    qsizetype partialBytes = 0;
    // The Content-Length sent in place of the body's own (an endless body sends none unless
    // this is set).
    std::optional<qint64> announcedLength;
    // When above 0, the body goes out in `chunks` pieces this far apart.
    int chunkIntervalMs = 0;
    int chunks = 1;
    // The whole answer, head and body, sent byte for byte as given in place of the one the fields
    // above make (trickled like a body); none: a well-formed answer.
    std::optional<QByteArray> raw;

    static HttpReply of(QByteArray body, int status = 200)
    {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    static HttpReply silent() { return of({}).as(Mode::noAnswer); }
    static HttpReply verbatim(QByteArray answer)
    {
        HttpReply reply;
        reply.raw = std::move(answer);
        return reply;
    }
    HttpReply as(Mode answerMode, qsizetype bytesBeforeIt = 0) const
    {
        HttpReply reply = *this;
        reply.mode = answerMode;
        reply.partialBytes = bytesBeforeIt;
        return reply;
    }
    HttpReply delayed(int ms) const
    {
        HttpReply reply = *this;
        reply.delayMs = ms;
        return reply;
    }
    HttpReply announcing(qint64 length) const
    {
        HttpReply reply = *this;
        reply.announcedLength = length;
        return reply;
    }
    HttpReply trickled(int intervalMs, int pieces) const
    {
        HttpReply reply = *this;
        reply.chunkIntervalMs = intervalMs;
        reply.chunks = pieces;
        return reply;
    }
};

// A loopback HTTP/1.1 server (TLS when given a configuration) that answers each request as its
// handler says and records every request. One request per connection.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit ScriptedHttpServer(Handler handler,
                                std::optional<QSslConfiguration> tls = std::nullopt);
    ~ScriptedHttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Listens on another address and port instead of an ephemeral port of 127.0.0.1.
    bool listenOn(const QHostAddress &address, quint16 port);
    quint16 port() const;
    // "http://127.0.0.1:<port>/api/v1" (https with TLS).
    QString apiBase() const;
    const std::vector<HttpRequest> &requests() const { return m_requests; }
    int countOf(const QByteArray &path) const;

private:
    void acceptPending();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpReply &reply);

    Handler m_handler;
    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    std::vector<HttpRequest> m_requests;
};

} // namespace korvane::test
