#include "support/scripted_http_server.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace korvane::test {

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    return headerIndex(name) >= 0;
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    const qsizetype i = headerIndex(name);
    return i < 0 ? QByteArray() : headers.at(i).second;
}

qsizetype HttpRequest::headerIndex(const QByteArray &name) const
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler, std::optional<QSslConfiguration> tls)
    : m_handler(std::move(handler))
    , m_tls(tls.has_value())
{
    if (tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server,
            &QTcpServer::pendingConnectionAvailable,
            this,
            &ScriptedHttpServer::acceptPending);
    m_server->listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::listenOn(const QHostAddress &address, quint16 port)
{
    m_server->close();
    return m_server->listen(address, port);
}

quint16 ScriptedHttpServer::port() const
{
    return m_server->serverPort();
}

QString ScriptedHttpServer::apiBase() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api/v1")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port());
}

int ScriptedHttpServer::countOf(const QByteArray &path) const
{
    int count = 0;
    for (const HttpRequest &request : m_requests)
        count += request.path() == path ? 1 : 0;
    return count;
}

void ScriptedHttpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    HttpRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({ name, value });
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    if (buffer.size() - (headEnd + 4) < contentLength) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(headEnd + 4, contentLength);
    socket->setProperty("buffer", QByteArray());
    m_requests.push_back(request);

    const HttpReply reply = m_handler ? m_handler(request) : HttpReply {};
    QTimer::singleShot(reply.delayMs, socket, [this, socket, reply] { answer(socket, reply); });
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const HttpReply &reply)
{
    if (reply.mode == HttpReply::Mode::noAnswer)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    const bool chunked = reply.mode == HttpReply::Mode::endlessChunks;
    const bool endless = reply.mode == HttpReply::Mode::endlessBody || chunked;
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!endless || reply.announcedLength)
        head += "Content-Length: "
                + QByteArray::number(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    QByteArray body = reply.body;
    if (reply.raw) {
        head.clear();
        body = *reply.raw;
    }

    if (endless) {
        // Written as fast as the client takes it, until the client gives up.
        QByteArray piece = reply.body.isEmpty() ? QByteArray(64 * 1024, 'x') : reply.body;
        if (chunked)
            piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        const auto more = [socket, piece] {
            if (socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < 4 * piece.size())
                socket->write(piece);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        socket->write(head);
        more();
        return;
    }

    if (reply.mode == HttpReply::Mode::stallBody || reply.mode == HttpReply::Mode::closeMidBody) {
        socket->write(head + body.left(reply.partialBytes));
        socket->flush();
        if (reply.mode == HttpReply::Mode::closeMidBody)
            QTimer::singleShot(50, socket, [socket] { socket->disconnectFromHost(); });
        return;
    }
    if (reply.chunkIntervalMs <= 0 || reply.chunks <= 1) {
        socket->write(head + body);
        socket->disconnectFromHost();
        return;
    }
    socket->write(head);
    const qsizetype piece = (body.size() + reply.chunks - 1) / reply.chunks;
    for (int i = 0; i < reply.chunks; ++i) {
        const QByteArray part = body.mid(i * piece, piece);
        const bool last = i == reply.chunks - 1;
        QTimer::singleShot(reply.chunkIntervalMs * (i + 1), socket, [socket, part, last] {
            socket->write(part);
            if (last)
                socket->disconnectFromHost();
        });
    }
}

} // namespace korvane::test
