#include "infrastructure/network/http1_exchange.h"

#include "platform/async/completer.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <utility>

namespace korvane {
namespace {

using Cut = BoundedHttpReply::Cut;

// What the socket may buffer before we have taken it: the far end waits for us beyond this.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// A status line and headers, and the trailers after chunks: an answer's head is small.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// A chunk-size line with its extensions.
constexpr qsizetype kMaxChunkLineBytes = 1024;

// The exchanges of one owner are found by this name.
const QString kExchangeName = QStringLiteral("korvane_http1_exchange");

const QString kMalformed = QStringLiteral("Sunucunun yanıtı HTTP kurallarına uymuyor (%1).");

class Http1Exchange final : public QObject
{
public:
    Http1Exchange(QObject *owner, Http1Request request, HttpAnswerLimits limits)
        : QObject(owner)
        , m_request(std::move(request))
        , m_limits(limits)
    {
        setObjectName(kExchangeName);
        m_deadline.setSingleShot(true);
        m_answerWait.setSingleShot(true);
        m_idle.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { cut(Cut::deadline); });
        connect(&m_answerWait, &QTimer::timeout, this, [this] { cut(Cut::answerTimeout); });
        connect(&m_idle, &QTimer::timeout, this, [this] { cut(Cut::stalled); });
    }

    ~Http1Exchange() override
    {
        if (!m_done.isCompleted())
            m_done.complete(failure(QStringLiteral("Bağlantı kapatıldı.")));
    }

    QCoro::Task<BoundedHttpReply> result() const { return m_done.future(); }

    void start()
    {
        const QString scheme = m_request.url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            finish(failure(QStringLiteral("Desteklenmeyen adres: ")
                           + m_request.url.toString(QUrl::RemoveUserInfo)));
            return;
        }
        connectSocket(scheme == QLatin1String("https"));
        if (m_limits.deadline.count() > 0)
            m_deadline.start(m_limits.deadline);
        if (m_limits.answerTimeout.count() > 0)
            m_answerWait.start(m_limits.answerTimeout);
        else
            restartSilence();
    }

    void abort() { finish(failure(QStringLiteral("İstek iptal edildi."))); }

private:
    enum class Framing { length, chunks, untilClose };
    enum class ChunkStep { size, data, dataEnd, trailers };

    void connectSocket(bool tls)
    {
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
        }
        QSslSocket *secure = tls ? new QSslSocket(this) : nullptr;
        m_socket = secure ? secure : new QTcpSocket(this);
        m_socket->setReadBufferSize(kReadBufferBytes);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readAvailable(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { connectionEnded(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
                connectionEnded();
            else
                finish(failure(m_socket->errorString()));
        });
        const auto sent = [this](qint64 bytes) { moved(bytes); };
        const QString host = m_request.url.host();
        if (secure) {
            connect(secure, &QSslSocket::encrypted, this, [this] { sendRequest(); });
            connect(secure, &QSslSocket::encryptedBytesWritten, this, sent);
            secure->connectToHostEncrypted(host, quint16(m_request.url.port(443)));
        } else {
            connect(m_socket, &QTcpSocket::connected, this, [this] { sendRequest(); });
            connect(m_socket, &QTcpSocket::bytesWritten, this, sent);
            m_socket->connectToHost(host, quint16(m_request.url.port(80)));
        }
    }

    BoundedHttpReply failure(const QString &why) const
    {
        BoundedHttpReply reply;
        reply.networkError = why;
        return reply;
    }

    BoundedHttpReply malformed(const char *what) const
    {
        return failure(kMalformed.arg(QString::fromLatin1(what)));
    }

    void finish(BoundedHttpReply reply)
    {
        if (m_done.isCompleted())
            return;
        m_deadline.stop();
        m_answerWait.stop();
        m_idle.stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        // The caller resumed below may destroy the owner; this object lives on until the event
        // loop takes it, for the reading still on the stack.
        setParent(nullptr);
        deleteLater();
        m_done.complete(std::move(reply));
    }

    void cut(Cut why)
    {
        BoundedHttpReply reply;
        reply.cut = why;
        finish(std::move(reply));
    }

    // A transfer moves while `progressBytes` pass within each silence limit; the window starts
    // again each time they have.
    void moved(qint64 bytes)
    {
        if (m_limits.inactivityTimeout.count() <= 0 || m_answerWait.isActive())
            return;
        m_progress += bytes;
        if (m_progress >= std::max<qint64>(1, m_limits.progressBytes))
            restartSilence();
    }

    void restartSilence()
    {
        m_progress = 0;
        if (m_limits.inactivityTimeout.count() > 0)
            m_idle.start(m_limits.inactivityTimeout);
    }

    void sendRequest()
    {
        const QUrl &url = m_request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() >= 0)
            host += ':' + QByteArray::number(url.port());

        QByteArray head = m_request.verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : m_request.headers)
            head += name + ": " + value + "\r\n";
        const bool bodyExpected = m_request.verb == "POST" || m_request.verb == "PUT"
                || m_request.verb == "PATCH";
        if (m_request.payload || bodyExpected)
            head += "Content-Length: "
                    + QByteArray::number(m_request.payload ? m_request.payload->size() : 0)
                    + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        if (m_request.payload)
            m_socket->write(*m_request.payload);
        m_requestSent = true;
    }

    void readAvailable()
    {
        while (!m_done.isCompleted() && m_socket->bytesAvailable() > 0) {
            const QByteArray data = m_socket->read(kReadBufferBytes);
            moved(data.size());
            m_pending += data;
            if (!advance())
                return;
        }
    }

    // Takes what it can of the pending bytes; false once the exchange has ended.
    bool advance()
    {
        while (!m_done.isCompleted()) {
            if (!m_headRead) {
                const qsizetype end = m_pending.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_pending.size() > kMaxHeadBytes)
                        finish(malformed("yanıt başlığı çok büyük"));
                    return !m_done.isCompleted();
                }
                if (end > kMaxHeadBytes) {
                    finish(malformed("yanıt başlığı çok büyük"));
                    return false;
                }
                const QByteArray head = m_pending.left(end + 2);
                m_pending.remove(0, end + 4);
                if (!readHead(head))
                    return false;
                continue;
            }
            if (!readBody())
                return !m_done.isCompleted();
        }
        return false;
    }

    // The status line and headers, with the CRLF of the last line.
    bool readHead(QByteArrayView head)
    {
        if (!http::hasOnlyCrlfLineEnds(head)) {
            finish(malformed("satır sonları CRLF değil"));
            return false;
        }
        const QList<QByteArrayView> lines = splitLines(head);
        const QByteArrayView statusLine = lines.value(0);
        // HTTP-version SP 3DIGIT SP reason; a missing reason with its space is tolerated.
        const bool versionOk = statusLine.startsWith("HTTP/1.1 ") || statusLine.startsWith("HTTP/1.0 ");
        const QByteArrayView code = statusLine.size() >= 12 ? statusLine.sliced(9, 3) : QByteArrayView();
        const bool codeOk = code.size() == 3
                && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })
                && code[0] >= '1' && code[0] <= '5';
        const bool restOk = statusLine.size() == 12
                || (statusLine[12] == ' ' && http::isFieldText(statusLine.sliced(13)));
        if (!versionOk || !codeOk || !restOk) {
            finish(malformed("durum satırı bozuk"));
            return false;
        }
        http::HeaderList headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            std::pair<QByteArray, QByteArray> header;
            if (const char *refusal = http::readHeaderLine(lines[i], header)) {
                finish(malformed(refusal));
                return false;
            }
            headers.append(std::move(header));
        }
        const int status = code.toByteArray().toInt();
        if (status < 200) {
            // An interim answer (100 Continue); the real one follows. A switch of protocols was
            // never asked for.
            if (status == 101) {
                finish(malformed("istenmeyen protokol değişimi"));
                return false;
            }
            return true;
        }

        const char *lengthRefusal = nullptr;
        const std::optional<qint64> length = http::contentLength(headers, lengthRefusal);
        if (lengthRefusal) {
            finish(malformed(lengthRefusal));
            return false;
        }
        const bool transferCoded = http::hasHeader(headers, "Transfer-Encoding");
        if (transferCoded) {
            QByteArray codings;
            for (const auto &[name, value] : headers) {
                if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                    codings += (codings.isEmpty() ? "" : ",") + value;
            }
            if (http::trimmedSpaces(codings).compare("chunked", Qt::CaseInsensitive) != 0) {
                finish(malformed("desteklenmeyen aktarım kodlaması"));
                return false;
            }
            if (length) {
                finish(malformed("hem uzunluk hem parça kodlaması"));
                return false;
            }
        }

        m_headRead = true;
        m_answerWait.stop();
        restartSilence();
        m_reply.status = status;
        m_reply.contentType = http::headerValue(headers, "Content-Type");
        if (m_request.verb == "HEAD" || status == 204 || status == 304) {
            finish(std::move(m_reply));
            return false;
        }
        if (transferCoded) {
            m_framing = Framing::chunks;
        } else if (length) {
            if (*length > m_limits.maxBodyBytes) {
                cut(Cut::tooLarge);
                return false;
            }
            m_framing = Framing::length;
            m_remaining = *length;
            if (m_remaining == 0) {
                finish(std::move(m_reply));
                return false;
            }
        } else {
            m_framing = Framing::untilClose;
        }
        return true;
    }

    static QList<QByteArrayView> splitLines(QByteArrayView head)
    {
        QList<QByteArrayView> lines;
        while (!head.isEmpty()) {
            const qsizetype end = head.indexOf("\r\n");
            lines.append(head.first(end));
            head = head.sliced(end + 2);
        }
        return lines;
    }

    bool append(QByteArrayView data)
    {
        if (m_reply.body.size() + data.size() > m_limits.maxBodyBytes) {
            cut(Cut::tooLarge);
            return false;
        }
        m_reply.body.append(data);
        return true;
    }

    // Takes body bytes from the pending ones; false when it needs more (or the exchange ended).
    bool readBody()
    {
        if (m_pending.isEmpty())
            return false;
        switch (m_framing) {
        case Framing::untilClose: {
            const QByteArray data = std::exchange(m_pending, {});
            append(data);
            return false;
        }
        case Framing::length: {
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_pending.size()));
            if (!append(QByteArrayView(m_pending).first(take)))
                return false;
            m_remaining -= take;
            // Whatever follows the announced body belongs to no answer of ours.
            m_pending.clear();
            if (m_remaining == 0)
                finish(std::move(m_reply));
            return false;
        }
        case Framing::chunks:
            return readChunks();
        }
        return false;
    }

    bool readChunks()
    {
        switch (m_chunkStep) {
        case ChunkStep::size: {
            const qsizetype end = m_pending.indexOf("\r\n");
            if (end < 0) {
                if (m_pending.size() > kMaxChunkLineBytes)
                    finish(malformed("parça boyu satırı çok uzun"));
                return false;
            }
            QByteArrayView line = QByteArrayView(m_pending).first(end);
            if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                line = line.first(extension);
            line = http::trimmedSpaces(line);
            bool ok = line.size() > 0 && line.size() <= 15;
            const qint64 size = ok ? QByteArray(line.data(), line.size()).toLongLong(&ok, 16) : 0;
            if (!ok || size < 0 || !std::all_of(line.begin(), line.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c));
                })) {
                finish(malformed("parça boyu bozuk"));
                return false;
            }
            m_pending.remove(0, end + 2);
            if (m_reply.body.size() + size > m_limits.maxBodyBytes) {
                cut(Cut::tooLarge);
                return false;
            }
            m_remaining = size;
            m_chunkStep = size == 0 ? ChunkStep::trailers : ChunkStep::data;
            return true;
        }
        case ChunkStep::data: {
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_pending.size()));
            if (!append(QByteArrayView(m_pending).first(take)))
                return false;
            m_pending.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::dataEnd;
            return !m_pending.isEmpty();
        }
        case ChunkStep::dataEnd:
            if (m_pending.size() < 2)
                return false;
            if (!m_pending.startsWith("\r\n")) {
                finish(malformed("parça sonu bozuk"));
                return false;
            }
            m_pending.remove(0, 2);
            m_chunkStep = ChunkStep::size;
            return true;
        case ChunkStep::trailers: {
            const qsizetype end = m_pending.indexOf("\r\n");
            if (end < 0) {
                if (m_pending.size() > kMaxHeadBytes)
                    finish(malformed("parça sonrası başlıklar çok büyük"));
                return false;
            }
            if (end == 0) {
                finish(std::move(m_reply));
                return false;
            }
            std::pair<QByteArray, QByteArray> trailer;
            if (const char *refusal = http::readHeaderLine(QByteArrayView(m_pending).first(end), trailer)) {
                finish(malformed(refusal));
                return false;
            }
            m_trailerBytes += end + 2;
            if (m_trailerBytes > kMaxHeadBytes) {
                finish(malformed("parça sonrası başlıklar çok büyük"));
                return false;
            }
            m_pending.remove(0, end + 2);
            return true;
        }
        }
        return false;
    }

    void connectionEnded()
    {
        if (m_done.isCompleted())
            return;
        readAvailable();
        if (m_done.isCompleted())
            return;
        if (!m_headRead) {
            // A connection closed before a byte of its answer is sent once more on a new one, as
            // the platform's own client does; the keys of the calls that change data make the
            // repeat harmless.
            if (m_requestSent && !m_resent && m_pending.isEmpty()) {
                m_resent = true;
                m_requestSent = false;
                connectSocket(m_request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
                return;
            }
            finish(failure(QStringLiteral("Sunucu yanıt vermeden bağlantıyı kapattı.")));
            return;
        }
        switch (m_framing) {
        case Framing::untilClose:
            finish(std::move(m_reply));
            return;
        case Framing::length:
            finish(failure(QStringLiteral("The answer ended %1 bytes short of its announced length.")
                                   .arg(m_remaining)));
            return;
        case Framing::chunks:
            finish(failure(QStringLiteral("Yanıt, parçalı gövdesinin ortasında kesildi.")));
            return;
        }
    }

    Http1Request m_request;
    HttpAnswerLimits m_limits;
    Completer<BoundedHttpReply> m_done;
    QTcpSocket *m_socket = nullptr;
    QTimer m_deadline;
    QTimer m_answerWait;
    QTimer m_idle;
    qint64 m_progress = 0;
    bool m_requestSent = false;
    bool m_resent = false;

    QByteArray m_pending;
    bool m_headRead = false;
    Framing m_framing = Framing::untilClose;
    ChunkStep m_chunkStep = ChunkStep::size;
    qint64 m_remaining = 0;
    qsizetype m_trailerBytes = 0;
    BoundedHttpReply m_reply;
};

} // namespace

QCoro::Task<BoundedHttpReply>
exchangeHttp1(QObject *owner, Http1Request request, HttpAnswerLimits limits)
{
    auto *exchange = new Http1Exchange(owner, std::move(request), limits);
    QCoro::Task<BoundedHttpReply> answer = exchange->result();
    exchange->start();
    co_return co_await answer;
}

void abortHttp1Exchanges(QObject *owner)
{
    QList<QPointer<QObject>> running;
    for (QObject *exchange : owner->findChildren<QObject *>(kExchangeName, Qt::FindDirectChildrenOnly))
        running.append(exchange);
    for (const QPointer<QObject> &exchange : running) {
        if (exchange)
            static_cast<Http1Exchange *>(exchange.data())->abort();
    }
}

} // namespace korvane
