/*
 * Tests the telemetry service from the logging call to the places an entry can reach: the JSON
 * lines file, the logged signal, the crash forwarder and the warning sink. Most tests use the
 * fixture's own service on a temporary folder and compare the entry caught in memory with the line
 * read back from disk. The file is written without waiting for the sink, which is held back during
 * a transaction. Failures in the sink or the forwarder must stop inside the service and not reach
 * the code that logs.
 */
#include "domain/services/telemetry_service.h"

#include "domain/events/transaction_event_scope.h"
#include "platform/clock/clock.h"
#include "support/telemetry_capture.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

// A closing newline leaves an empty last piece, which is dropped: "a\nb\n" gives two lines. An
// unfinished last line is kept, which the test of the cut-short file needs. A file that cannot be
// opened gives an empty list.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Text that does not parse becomes a default Json instead of an exception, so a broken line shows
// up as a failed check.
Json parsed(const QByteArray &line)
{
    return json::parse(line).value_or(Json());
}

// Returns the keys in iteration order, so comparing the result also checks the order in which the
// fields are written.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Matches the ids the service makes up itself, sixteen letters or digits, and not references given
// by a caller, such as ERR-131F88 with its hyphen.
bool isCorrelationId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]{16}$"));
    return pattern.match(id).hasMatch();
}

class TelemetryServiceTest : public ::testing::Test
{
protected:
    TelemetryServiceTest() { m_service.configure(m_documents.path()); }

    QList<QByteArray> lines() const { return fileLines(m_service.logFilePath()); }

    // The folder is declared before the service and so is destroyed after it, while nothing writes
    // there any more.
    test::TempDir m_documents;
    TelemetryService m_service;
};

TEST_F(TelemetryServiceTest, WritesOneOrderedJsonObjectPerLine)
{
    // A fixed clock makes the timestamp an exact text, down to the padded milliseconds: 40 is
    // written as .040.
    ScopedClock clock(
            std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40))));
    EXPECT_EQ(m_service.logFilePath(), m_documents.filePath("telemetry/telemetry_logs.jsonl"));

    // The data brings its own "level", which takes over the value but keeps the third place in the
    // key order checked below. The other data fields follow after rss_mb.
    m_service.logStructured("sale_checkout",
                            LogLevel::warning,
                            { { "duration_ms", 12 }, { "level", "mine" }, { "status", "success" } },
                            QStringLiteral("ERR-131F88"));
    // Two equal events without an id show that a new one is made for each entry.
    m_service.logEvent("lookup_failed");
    m_service.logEvent("lookup_failed");

    const auto stored = lines();
    ASSERT_EQ(stored.size(), 3);
    const Json first = parsed(stored.at(0));
    EXPECT_EQ(keysOf(first),
              (std::vector<std::string> { "event",
                                          "timestamp",
                                          "level",
                                          "correlationId",
                                          "rss_mb",
                                          "duration_ms",
                                          "status" }));
    EXPECT_EQ(first["event"], "sale_checkout");
    EXPECT_EQ(first["timestamp"], "2026-12-15T05:26:48.040");
    EXPECT_EQ(first["level"], "mine") << "a data field replaces the entry's own in place";
    EXPECT_EQ(first["correlationId"], "ERR-131F88");
    // The memory figure is stored as text with two decimals, not as a JSON number.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d$")
                        .match(QString::fromStdString(first["rss_mb"]))
                        .hasMatch());
    EXPECT_EQ(first["duration_ms"], 12);

    const Json second = parsed(stored.at(1));
    EXPECT_EQ(second["level"], "INFO");
    const QString id = QString::fromStdString(second["correlationId"]);
    EXPECT_TRUE(isCorrelationId(id)) << id;
    EXPECT_NE(parsed(stored.at(2))["correlationId"], second["correlationId"]);
}

TEST(TelemetryEvent, ConsoleLineShowsMarkerLabelEventAndCorrelation)
{
    const std::vector<std::pair<LogLevel, QString>> table = {
        { LogLevel::debug, "🔍 [DEBUG] cache_probe (corr:abc)" },
        { LogLevel::info, "ℹ️ [INFO] cache_probe (corr:abc)" },
        { LogLevel::warning, "⚠️ [WARNING] cache_probe (corr:abc)" },
        { LogLevel::error, "❌ [ERROR] cache_probe (corr:abc)" },
        { LogLevel::critical, "🚨 [CRITICAL] cache_probe (corr:abc)" },
    };
    for (const auto &[level, line] : table)
        EXPECT_EQ(TelemetryEvent("cache_probe", {}, level, QStringLiteral("abc")).consoleLine(),
                  line);
    // The full name is separate from the short label in the console line. The order of the levels
    // matters as well, since thresholds can be compared with it.
    EXPECT_EQ(toString(LogLevel::critical), "LogLevel.critical");
    EXPECT_TRUE(LogLevel::warning < LogLevel::error);
}

// 1100 entries from the GUI thread and 400 from a worker at the same time: the file must end as
// exactly the last 1000 in the order they were written, every line whole JSON, and never grow
// much past the bound on the way.
TEST_F(TelemetryServiceTest, KeepsTheLast1000LinesUnderABurstWithoutLosingAny)
{
    QStringList writeOrder;
    // Naming a context object makes Qt run the lambda in this thread, even for entries that come
    // from the worker, so writeOrder needs no lock. It is declared after the list and thus goes
    // first, which cuts the connection.
    QObject context;
    QObject::connect(&m_service,
                     &TelemetryService::logged,
                     &context,
                     [&writeOrder](const TelemetryEvent &e) {
                         writeOrder << e.event() + QLatin1Char('#')
                                         + QString::number(e.data()["seq"].get<int>());
                     });

    std::unique_ptr<QThread> worker(QThread::create([this] {
        for (int i = 0; i < 400; ++i)
            m_service.logEvent("worker", { { "seq", i } });
    }));
    worker->start();
    int longest = 0;
    for (int i = 0; i < 1100; ++i) {
        m_service.logEvent("main", { { "seq", i } });
        if (i % 10 == 0) {
            QCoreApplication::processEvents(); // lets the worker's entries in between ours
            // Samples the length on disk while the burst is running, because a check at the end
            // alone would miss a file that had grown too far in between.
            longest = std::max(longest, int(lines().size()));
        }
    }
    ASSERT_TRUE(worker->wait(10000));
    // The worker may be done while its last entries still wait in the event loop, so the loop runs
    // on until all 1100 + 400 have been signalled.
    ASSERT_TRUE(test::waitUntil([&] { return writeOrder.size() == 1500; }, 10000));

    // The file is trimmed in batches and not at each write, so it may pass the kept number by up
    // to kTrimEvery lines.
    EXPECT_LE(longest, TelemetryService::kKeptLines + TelemetryService::kTrimEvery);
    const auto stored = lines();
    ASSERT_EQ(stored.size(), TelemetryService::kKeptLines);
    QStringList inFile;
    for (const QByteArray &line : stored) {
        const Json entry = parsed(line);
        ASSERT_TRUE(entry.is_object()) << line.toStdString();
        inFile << QString::fromStdString(entry["event"]) + QLatin1Char('#')
                        + QString::number(entry["seq"].get<int>());
    }
    // Compares the file with the tail of the signalled order: with 1000 kept lines, the first 500
    // of the 1500 entries are gone and the rest stand in the same sequence.
    EXPECT_EQ(inFile, writeOrder.mid(writeOrder.size() - TelemetryService::kKeptLines));
}

TEST(TelemetryServiceStart, BringsAnOldLongFileToTheBoundAndStartsAfterACutShortLine)
{
    test::TempDir documents;
    // The old file is laid down before the service has run, so its folder has to be made by hand.
    QDir().mkpath(documents.filePath("telemetry"));
    const QString path = documents.filePath("telemetry/telemetry_logs.jsonl");
    {
        // The inner block closes the file, and so flushes it, before the service opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1500; ++i)
            file.write("{\"event\":\"old\",\"seq\":" + QByteArray::number(i) + "}\n");
        file.write("{\"event\":\"cut sh"); // the previous run died in the middle of an append
    }
    TelemetryService service;
    service.configure(documents.path());
    service.logEvent("fresh");

    const auto stored = fileLines(path);
    // The old file has 1500 whole lines and one cut short, 1501 in all. Keeping the last 1000
    // drops seq 0 to 500, so 501 comes first and the fragment lands at index 999. The fresh entry
    // then makes 1001, on a line of its own.
    ASSERT_EQ(stored.size(), 1001);
    EXPECT_EQ(parsed(stored.at(0))["seq"], 501) << "the cut-short line counts as one of the kept";
    EXPECT_EQ(stored.at(999), "{\"event\":\"cut sh");
    EXPECT_EQ(parsed(stored.at(1000))["event"], "fresh");
}

TEST_F(TelemetryServiceTest, NeverWritesASecret)
{
    test::TelemetryCapture capture(m_service);
    // Secret words must be found in camel case, snake case and nested objects inside arrays. The
    // last three fields are the counterpart: "shipping" and "pinned" contain the letters "pin" but
    // are ordinary data.
    const Json data = {
        { "accessToken", "eyJhbGciOi" },
        { "refresh_token", "r-123" },
        { "password", "hunter2" },
        { "adminPinCode", "1234" },
        { "pin", "0000" },
        { "sms_api_key", "k-1" },
        { "Authorization", "Bearer x" },
        { "client_secret", "s" },
        { "nested",
          { { "items", Json::array({ { { "userPassword", "p" }, { "name", "Ali" } } }) } } },
        { "token", nullptr },
        { "shipping", "kargo" },
        { "pinned", true },
        { "customer_name", "Ayşe" },
    };
    m_service.logEvent("sign_in", data);

    // The masking has to be done before the entry is handed out, so the same checks run on the
    // object that listeners get and on the stored line.
    for (const Json &entry : { capture.entries.at(0).toJson(), parsed(lines().at(0)) }) {
        for (const char *secret : { "accessToken",
                                    "refresh_token",
                                    "password",
                                    "adminPinCode",
                                    "pin",
                                    "sms_api_key",
                                    "Authorization",
                                    "client_secret" })
            EXPECT_EQ(entry[secret], "***") << secret;
        EXPECT_EQ(entry["nested"]["items"][0]["userPassword"], "***");
        EXPECT_EQ(entry["nested"]["items"][0]["name"], "Ali");
        EXPECT_TRUE(entry["token"].is_null()) << "an absent secret stays visibly absent";
        EXPECT_EQ(entry["shipping"], "kargo");
        EXPECT_EQ(entry["pinned"], true);
        EXPECT_EQ(entry["customer_name"], "Ayşe");
    }
    // Searches the raw bytes, so a password left anywhere in the line would be found, not just
    // under its own key.
    EXPECT_FALSE(lines().at(0).contains("hunter2"));
}

TEST_F(TelemetryServiceTest, SendsOnlyUnexpectedErrorsToTheCrashReporter)
{
    struct Case
    {
        QString type;
        QString text;
        LogLevel level;
        bool reported;
    };
    // Two things decide: the level must be error or above, and the failure must not be an expected
    // one. "disk full" is sent as error but not as warning. Status 401 and 403 are held back
    // whatever the case of the word and even at critical level, while status 500 is sent. Network,
    // closed database, session and timeout errors stay local.
    const std::vector<Case> cases = {
        { "std::runtime_error", "disk full", LogLevel::error, true },
        { "std::runtime_error", "disk full", LogLevel::critical, true },
        { "std::runtime_error", "disk full", LogLevel::warning, false },
        { "ApiException", "STATUS: 401 Unauthorized", LogLevel::error, false },
        { "ApiException", "status: 403", LogLevel::critical, false },
        { "ApiException", "status: 500", LogLevel::error, true },
        { "NetworkException",
          "Failed host lookup: 'api.korvane.com.tr'",
          LogLevel::critical,
          false },
        { "NetworkException", "Connection refused", LogLevel::error, false },
        { "NetworkException", "Host not found", LogLevel::error, false },
        { "DatabaseClosedException", "the database is not open", LogLevel::error, false },
        { "AuthException", "Session expired", LogLevel::error, false },
        { "TimeoutException", "İstek zaman aşımına uğradı", LogLevel::error, false },
    };
    for (const Case &c : cases) {
        // A new capture for each row starts the counts at zero.
        test::TelemetryCapture capture(m_service);
        m_service.logError(ErrorInfo(c.type, c.text), "", "checkout", { .level = c.level });
        EXPECT_EQ(capture.crashes.size(), c.reported ? 1u : 0u) << c.type << ": " << c.text;
        ASSERT_EQ(capture.named("error:checkout").size(), 1u) << "expected errors are logged too";
    }
}

TEST_F(TelemetryServiceTest, ErrorEntryAndCrashReportCarryTheirFieldsAndTags)
{
    test::TelemetryCapture capture(m_service);
    // Forty frames go in, and the entry keeps the first 25, #0 to #24.
    QStringList frames;
    for (int i = 0; i < 40; ++i)
        frames << QStringLiteral("#%1 frame").arg(i);

    m_service.logError(std::runtime_error("disk full"), frames.join('\n'), "backup");
    ASSERT_EQ(capture.crashes.size(), 1u);
    const CrashReport &untagged = capture.crashes.at(0);
    EXPECT_EQ(untagged.kind, CrashReport::Kind::exception);
    EXPECT_EQ(untagged.errorType, "std::runtime_error");
    EXPECT_EQ(untagged.message, "disk full");
    // The caller gave no id, so the report says "none", although the log entry gets a generated
    // one. The error_reference tag is missing for the same reason.
    EXPECT_EQ(untagged.tags,
              (QList<std::pair<QString, QString>> { { "context", "backup" },
                                                    { "level", "error" },
                                                    { "correlationId", "none" } }));
    const TelemetryEvent &entry = capture.entries.at(0);
    EXPECT_EQ(entry.event(), "error:backup");
    EXPECT_EQ(entry.level(), LogLevel::error);
    EXPECT_TRUE(isCorrelationId(entry.correlationId()));
    EXPECT_EQ(keysOf(entry.data()),
              (std::vector<std::string> {
                      "rss_mb", "error_type", "error_message", "stack_trace", "context" }));
    EXPECT_EQ(entry.errorMessage(), QStringLiteral("disk full"));
    EXPECT_EQ(QString::fromStdString(entry.data()["stack_trace"]), frames.mid(0, 25).join('\n'));

    // With an id from the caller, the report carries it twice, as correlationId and as
    // error_reference, and the entry uses it unchanged.
    m_service.logError(
            std::runtime_error("disk full"),
            "",
            "backup",
            { .correlationId = QStringLiteral("ERR-00A3F2"), .level = LogLevel::critical });
    ASSERT_EQ(capture.crashes.size(), 2u);
    EXPECT_EQ(capture.crashes.at(1).tags,
              (QList<std::pair<QString, QString>> { { "context", "backup" },
                                                    { "level", "critical" },
                                                    { "correlationId", "ERR-00A3F2" },
                                                    { "error_reference", "ERR-00A3F2" } }));
    EXPECT_EQ(capture.entries.at(1).correlationId(), "ERR-00A3F2");

    // A failing crash reporter costs nothing but the report.
    m_service.setCrashForwarder([](const CrashReport &) { throw std::runtime_error("offline"); });
    EXPECT_NO_THROW(m_service.logError(std::runtime_error("disk full"), "", "backup"));
}

// Follows the sink outside and inside a transaction, where a call into it has to be put off.
TEST_F(TelemetryServiceTest, WarningSinkGetsWarningsAndWaitsOutATransaction)
{
    QStringList sunk;
    m_service.setWarningSink([&sunk](const TelemetryEvent &e) { sunk << e.event(); });

    m_service.logEvent("info_only");
    m_service.logStructured("outside", LogLevel::warning);
    // No events have been processed yet, so outside a transaction the sink is called before the
    // logging call returns. The info entry does not reach it.
    EXPECT_EQ(sunk, QStringList { "outside" });

    {
        TransactionEventScope transaction;
        m_service.logStructured("inside", LogLevel::warning);
        m_service.logError(
                std::runtime_error("boom"), "", "inside", { .level = LogLevel::critical });
        EXPECT_EQ(sunk, QStringList { "outside" }) << "the sink ran inside the transaction";
    }
    // The held entries are delivered through the event loop once the scope has ended, in the order
    // they were logged.
    test::processEvents();
    EXPECT_EQ(sunk, QStringList({ "outside", "inside", "error:inside" }));
    EXPECT_EQ(lines().size(), 4) << "the file does not wait for the transaction";
}

TEST_F(TelemetryServiceTest, AFailingOrSelfLoggingSinkNeitherThrowsNorLoops)
{
    int calls = 0;
    // This sink does the two worst things at once: it logs a warning, which would call it again
    // without end, and then it throws.
    m_service.setWarningSink([this, &calls](const TelemetryEvent &) {
        ++calls;
        m_service.logStructured("sink_store_failed", LogLevel::warning);
        throw std::runtime_error("database is locked");
    });
    EXPECT_NO_THROW(m_service.logStructured("first", LogLevel::warning));
    // One call means that the warning logged from within the sink was not passed back to it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lines().size(), 2) << "the sink's own warning still reaches the file";

    // An empty sink switches delivery off, and logging at a level that would reach it must still
    // work.
    m_service.setWarningSink({});
    EXPECT_NO_THROW(m_service.logStructured("second", LogLevel::error));
}

} // namespace
} // namespace korvane
