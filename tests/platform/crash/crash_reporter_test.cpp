#include "platform/clock/clock.h"
#include "platform/crash/http_crash_reporter.h"
#include "platform/crash/recording_crash_reporter.h"
#include "platform/crash/sentry_dsn.h"
#include "support/captured_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace korvane {
namespace {

// A loopback HTTP peer that records each request and answers with a fixed status.
class RecordingHttpPeer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit RecordingHttpPeer(int status = 200)
        : m_status(status)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    readRequest(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    const QList<Request> &requests() const { return m_requests; }

private:
    void readRequest(QTcpSocket *socket, const QByteArray &buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_requests.append(request);
        socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                      + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_status;
    QList<Request> m_requests;
};

using test::CapturedLog;

TEST(SentryDsn, TheStoreAddressAndKeyComeFromTheDsn)
{
    struct Case
    {
        const char *dsn;
        const char *store; // nullptr: not usable
        const char *key;
    };
    const Case cases[] = {
        { "https://abc123@o1.ingest.example.io/42",
          "https://o1.ingest.example.io/api/42/store/",
          "abc123" },
        { "http://k@127.0.0.1:9000/7", "http://127.0.0.1:9000/api/7/store/", "k" },
        { "https://k:oldsecret@host.example/relay/42/",
          "https://host.example/relay/api/42/store/",
          "k" },
        { "", nullptr, nullptr },
        { "https://host.example/42", nullptr, nullptr }, // no key
        { "https://k@host.example/", nullptr, nullptr }, // no project
        { "ftp://k@host.example/42", nullptr, nullptr }, // not http
        { "not an address", nullptr, nullptr },
    };
    for (const Case &c : cases) {
        const auto dsn = SentryDsn::parse(QString::fromLatin1(c.dsn));
        ASSERT_EQ(dsn.has_value(), c.store != nullptr) << c.dsn;
        if (!dsn)
            continue;
        EXPECT_EQ(dsn->storeUrl().toString(), QString::fromLatin1(c.store)) << c.dsn;
        EXPECT_EQ(dsn->publicKey(), QString::fromLatin1(c.key));
        EXPECT_FALSE(dsn->storeUrl().toString().contains(dsn->publicKey() + QLatin1Char('@')));
    }
}

TEST(CrashReporter, TheRecorderKeepsEventsWithScopeTagsMergedIn)
{
    RecordingCrashReporter recorder;
    recorder.setTag(QStringLiteral("device_id"), QStringLiteral("dev-1"));
    recorder.setTag(QStringLiteral("error_source"), QStringLiteral("scope"));

    recorder.captureException(
            std::invalid_argument("Geçersiz tutar"),
            { { QStringLiteral("error_source"), QStringLiteral("pre_app_bootstrap") } },
            QStringLiteral("#0 main"));
    recorder.captureMessage(QStringLiteral("Startup integrity failure"),
                            CrashLevel::Fatal,
                            {},
                            { { QStringLiteral("trace"), QStringLiteral("#1 run") } });

    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].exceptionType, QStringLiteral("std::invalid_argument"));
    EXPECT_EQ(events[0].message, QStringLiteral("Geçersiz tutar"));
    EXPECT_EQ(events[0].tags.value(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The event's own tag wins over the scope's.
    EXPECT_EQ(events[0].tags.value(QStringLiteral("error_source")),
              QStringLiteral("pre_app_bootstrap"));
    EXPECT_EQ(events[0].stackTrace, QStringLiteral("#0 main"));
    EXPECT_FALSE(events[1].isException());
    EXPECT_EQ(events[1].level, CrashLevel::Fatal);
    EXPECT_EQ(events[1].extra.value(QStringLiteral("trace")), QStringLiteral("#1 run"));
}

TEST(CrashReporter, WithoutAUsableDsnReportingIsOff)
{
    EXPECT_FALSE(CrashReporter::instance().isEnabled());
    for (const char *dsn : { "", "   ", "https://host.example/42" }) {
        const auto reporter = CrashReporter::create({ .dsn = QString::fromLatin1(dsn) });
        EXPECT_FALSE(reporter->isEnabled()) << dsn;
        reporter->captureMessage(QStringLiteral("nothing happens"), CrashLevel::Fatal);
    }
    CrashReporter::setInstance(std::make_shared<RecordingCrashReporter>());
    EXPECT_TRUE(CrashReporter::instance().isEnabled());
    CrashReporter::setInstance(nullptr);
    EXPECT_FALSE(CrashReporter::instance().isEnabled());
}

TEST(HttpCrashReporter, PostsTheEventToTheStoreEndpointWithTheAuthHeader)
{
    ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
    RecordingHttpPeer peer;
    const QString dsn = QStringLiteral("http://pubkey123@127.0.0.1:%1/42").arg(peer.port());
    const auto reporter
            = CrashReporter::create({ dsn, QStringLiteral("production"), QStringLiteral("1.2.3") });
    ASSERT_TRUE(reporter->isEnabled());
    reporter->setTag(QStringLiteral("device_id"), QStringLiteral("dev-9"));

    reporter->captureMessage(
            QStringLiteral("Uncaught isolate error: Çöktü"),
            CrashLevel::Fatal,
            { { QStringLiteral("error_reference"), QStringLiteral("ERR-131F88") } },
            { { QStringLiteral("trace"), QStringLiteral("#0 f") } });
    // Fire and forget: nothing has gone out before the event loop turns.
    EXPECT_TRUE(peer.requests().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return peer.requests().size() == 1; }));

    const auto &request = peer.requests()[0];
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/api/42/store/"));
    EXPECT_EQ(request.headers.value("x-sentry-auth"),
              QByteArray("Sentry sentry_version=7, sentry_key=pubkey123, "
                         "sentry_client=korvane/1.2.3"));
    EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
    const Json body = Json::parse(request.body.toStdString());
    EXPECT_EQ(body["level"], "fatal");
    EXPECT_EQ(body["message"]["formatted"], "Uncaught isolate error: Çöktü");
    EXPECT_EQ(body["tags"]["device_id"], "dev-9");
    EXPECT_EQ(body["tags"]["error_reference"], "ERR-131F88");
    EXPECT_EQ(body["extra"]["trace"], "#0 f");
    EXPECT_EQ(body["environment"], "production");
    EXPECT_EQ(body["release"], "korvane@1.2.3");
    EXPECT_EQ(body["timestamp"], "2026-03-01T07:00:00.000Z");
    EXPECT_EQ(body["event_id"].get<std::string>().size(), 32u);
    EXPECT_FALSE(body.contains("exception"));

    // An exception, reported from a worker thread, goes out through the reporter's own thread.
    QThread *worker = QThread::create([&reporter] {
        reporter->captureException(QStringLiteral("DatabaseClosedException"),
                                   QStringLiteral("database is closed"));
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(test::waitUntil([&] { return peer.requests().size() == 2; }));
    const Json exception = Json::parse(peer.requests()[1].body.toStdString());
    EXPECT_EQ(exception["level"], "error");
    EXPECT_EQ(exception["exception"]["values"][0]["type"], "DatabaseClosedException");
    EXPECT_EQ(exception["exception"]["values"][0]["value"], "database is closed");
}

TEST(HttpCrashReporter, ARefusedReportIsLoggedWithoutTheKey)
{
    RecordingHttpPeer peer(403);
    CapturedLog log;
    {
        const auto reporter = CrashReporter::create(
                { QStringLiteral("http://secretkey77@127.0.0.1:%1/5").arg(peer.port()),
                  QStringLiteral("production"),
                  QStringLiteral("1.0.0") });
        reporter->captureMessage(QStringLiteral("x"), CrashLevel::Error);
        ASSERT_TRUE(test::waitUntil([&] {
            return CapturedLog::lines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("not delivered"));
        }));
    }
    // A DSN that cannot be used is not echoed either.
    CrashReporter::create({ .dsn = QStringLiteral("ftp://secretkey77@host/5") });
    test::processEvents();
    EXPECT_EQ(peer.requests().size(), 1);
    for (const QString &line : CapturedLog::lines())
        EXPECT_FALSE(line.contains(QStringLiteral("secretkey77"))) << line;
}

} // namespace
} // namespace korvane
