/*
 * Exercises the telemetry upload service from both ends: metrics go in through recordMetric,
 * recordMetricOfTransaction or the warning sink, wait as rows of client_telemetry_logs, and leave
 * through uploadMetricsBatch. The service has a gateway of its own over the fixture's database, so
 * the tests see its rows through theirs, and a scripted HTTP server stands at the other end.
 * Failures of the service show up as log lines, not exceptions, which is why many checks read the
 * captured log. What matters throughout is when a row is written relative to an open transaction,
 * and which rows a batch may delete.
 */
#include "infrastructure/cloud/telemetry_upload_service.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "platform/errors/app_error.h"
#include "support/captured_log.h"
#include "support/coro_test_support.h"
#include "support/scripted_http_server.h"

#include <cmath>
#include <map>

namespace korvane {
namespace {

using namespace std::chrono_literals;

const QString kTable = QStringLiteral("client_telemetry_logs");
// These three prefixes are compared with the start of captured log lines, so they must stay
// identical to the text the service writes. The upload failure prefix is followed by the bare HTTP
// status, the error prefix by a text that the tests leave open.
const QString kRecordFailed = QStringLiteral("[TelemetryUpload] Failed to record local metric: ");
const QString kUploadFailed = QStringLiteral("[TelemetryUpload] Failed to upload batch: ");
const QString kUploadError = QStringLiteral("[TelemetryUpload] Error uploading telemetry batch: ");

// Each test gets its own service and a server that accepts every upload with an empty JSON object;
// tests that need another answer replace the handler with setHandler before they upload.
class TelemetryUploadTest : public test::LegacyDatabaseTest
{
protected:
    void TearDown() override
    {
        // The sink is installed through a static function and does not belong to the fixture, so
        // without this call it could stay in place for the next test. It goes before the base
        // class takes the database down.
        TelemetryUploadService::removeWarningSink();
        LegacyDatabaseTest::TearDown();
    }

    std::shared_ptr<TelemetryUploadService> serviceAt(const QString &apiBase)
    {
        ApiClientOptions options;
        // Short limits keep a test with a dropped or unanswered connection from hanging for long.
        options.answerTimeout = 2s;
        options.bodyInactivityTimeout = 2s;
        return std::make_shared<TelemetryUploadService>(
                std::make_shared<DbGatewayImpl>(database),
                std::make_shared<ApiClient>(apiBase, options));
    }

    // `rows` metrics named m1, m2, ... in one statement.
    void prefill(int rows)
    {
        // The recursive query yields its first row, 1, before it compares anything with the limit,
        // so a count of 0 would still insert m1. For 3 it yields 1, 2 and 3.
        if (rows <= 0)
            return;
        // Plain SQL goes past recordMetric and its cap on the table, which is what lets a test
        // start from 5100 rows. The fixed timestamp and the metadata text are compared literally
        // in the upload test.
        gateway.rawInsert(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < ?) INSERT INTO client_telemetry_logs (metric_name, "
                               "metric_value, timestamp, metadata) SELECT 'm' || i, i, "
                               "'2026-12-15T08:00:00.000', '{\"n\":' || i || '}' FROM n"),
                { rows });
    }

    // Ordering by id gives the names in the order they were inserted, so a comparison with a list
    // checks the order as well.
    QStringList storedNames()
    {
        QStringList names;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT metric_name FROM client_telemetry_logs ORDER BY id")))
            names << json::text(row, "metric_name");
        return names;
    }

    test::CapturedLog m_console;
    test::ScriptedHttpServer m_server { [](const test::HttpRequest &) {
        return test::HttpReply::of("{}");
    } };
    // Must stay below m_server: members are initialised in declaration order, and this initialiser
    // already asks the server for its address. Destruction runs the other way, so the service goes
    // before the server does.
    std::shared_ptr<TelemetryUploadService> m_service = serviceAt(m_server.apiBase());
};

TEST_F(TelemetryUploadTest, TheStoreKeepsTheNewest5000Metrics)
{
    // `before` rows exist, one more is recorded, and `oldest` is the name that must then have the
    // smallest id. From 5100 rows the new one makes 5101, so the oldest 101 go: m102 to m5100 are
    // 4999 rows, and the new metric is the 5000th. A single recording therefore has to trim the
    // whole surplus, not just one row.
    const struct
    {
        int before;
        qint64 after;
        const char *oldest;
    } cases[] = {
        { 0, 1, "new" },
        { 4999, 5000, "m1" },
        { 5000, 5000, "m2" },
        { 5100, 5000, "m102" }, // a table an older version let grow
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        gateway.execute(QStringLiteral("DELETE FROM client_telemetry_logs"));
        prefill(c.before);
        Json fields = Json::object();
        fields["topic"] = "orders";
        m_service->recordMetric(QStringLiteral("new"), fields, 2.5);
        EXPECT_EQ(count(kTable), c.after);
        // Fetches the first and the last row in one query. With an empty start both ids are the
        // same, the result has one row, and front() and back() are that row.
        const Rows ends = gateway.rawQuery(QStringLiteral(
                "SELECT metric_name, metric_value, timestamp, metadata FROM client_telemetry_logs "
                "WHERE id IN ((SELECT MIN(id) FROM client_telemetry_logs), "
                "(SELECT MAX(id) FROM client_telemetry_logs)) ORDER BY id"));
        EXPECT_EQ(ends.front()["metric_name"], c.oldest);
        const Json &newest = ends.back();
        EXPECT_EQ(newest["metric_name"], "new");
        EXPECT_EQ(newest["metric_value"], 2.5);
        EXPECT_EQ(newest["metadata"], R"({"topic":"orders"})");
        EXPECT_TRUE(json::readDateTime(newest["timestamp"]).has_value());
    }
    // One line for each of the four cases: trimming old rows does not change what is logged about
    // the new one.
    EXPECT_EQ(test::CapturedLog::startingWith(
                      QStringLiteral("[TelemetryUpload] Recorded local metric: new = 2.5"))
                      .size(),
              4);
}

TEST_F(TelemetryUploadTest, AMetricRecordedInsideATransactionIsWrittenAfterIt)
{
    // The outcome of the transaction must make no difference to recordMetric: the row is absent
    // while the transaction is open and present once it has ended, even if the customer written
    // beside it was rolled back.
    for (const bool rollsBack : { false, true }) {
        SCOPED_TRACE(rollsBack);
        gateway.execute(QStringLiteral("DELETE FROM client_telemetry_logs"));
        try {
            gateway.transaction([&] {
                gateway.insert(QStringLiteral("customers"),
                               customer(QStringLiteral("c%1").arg(rollsBack)));
                m_service->recordMetric(QStringLiteral("ws_connected"));
                EXPECT_EQ(count(kTable), 0) << "not part of the open transaction";
                if (rollsBack)
                    throw StateError(QStringLiteral("rolled back"));
            });
        } catch (const StateError &) { }
        // Read straight after the transaction, with no event processing between, so the postponed
        // write has to be done by the time the transaction call returns or throws.
        EXPECT_EQ(storedNames(), QStringList { QStringLiteral("ws_connected") });
    }
}

// A metric that reports a write of the transaction is kept exactly when that write is, in its
// commit, and one the database refuses takes nothing of the transaction with it.
TEST_F(TelemetryUploadTest, AMetricOfTheTransactionLandsAndGoesWithIt)
{
    // `metrics` and `customers` are what must be left once the case has ended. The NaN case is the
    // one where they part: the metric is refused, yet the customer of the same transaction is
    // committed.
    struct Case
    {
        const char *name;
        bool inTransaction;
        bool rollsBack;
        double value;
        QStringList metrics;
        int customers;
    };
    const QStringList kept { QStringLiteral("audit_event") };
    const Case cases[] = {
        { "committed", true, false, 1.0, kept, 1 },
        { "rolled back", true, true, 1.0, {}, 0 },
        { "refused inside", true, false, std::nan(""), {}, 1 },
        { "no transaction", false, false, 1.0, kept, 1 },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gateway.execute(QStringLiteral("DELETE FROM client_telemetry_logs"));
        gateway.execute(QStringLiteral("DELETE FROM customers"));
        // The counter gives every case a customer id of its own, t1 to t4. With a finite value the
        // metric row is already visible inside the transaction, unlike one from recordMetric; with
        // NaN the count stays 0 and the call must not throw, or the transaction would be lost.
        const auto write = [&] {
            gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("t%1").arg(++n)));
            m_service->recordMetricOfTransaction(
                    QStringLiteral("audit_event"), Json::object(), c.value);
            if (c.inTransaction)
                EXPECT_EQ(count(kTable), std::isfinite(c.value) ? 1 : 0)
                        << "part of the open transaction";
            if (c.rollsBack)
                throw StateError(QStringLiteral("rolled back"));
        };
        try {
            if (c.inTransaction)
                gateway.transaction(write);
            else
                write();
        } catch (const StateError &) { }
        EXPECT_EQ(storedNames(), c.metrics);
        EXPECT_EQ(count(QStringLiteral("customers")), c.customers);
    }
}

// A metric of a write in a Core Next transaction, which the legacy file cannot join, is stored
// once that transaction has committed, whatever a legacy transaction around it does, and never
// after its rollback; a nested body undone alone takes only its own metrics along.
TEST_F(TelemetryUploadTest, AMetricOfACoreNextTransactionFollowsThatTransaction)
{
    // Declared before the database opened in it, so that it is destroyed after it and the
    // directory outlives the open file.
    test::TempDir dir;
    const auto core
            = core_next::CoreAppDatabase::open(dir.filePath(QStringLiteral("korvane_core_v2.db")));
    const auto record = [&](const char *name) {
        m_service->recordMetricOfTransaction(QString::fromLatin1(name));
    };
    const auto fail = [] {
        throw StateError(QStringLiteral("geri alındı"));
    };
    // Calling this inside its own body opens a nested transaction on the same Core Next database,
    // which the third case relies on.
    const auto inCore = [&](const std::function<void()> &body) {
        core->transaction([&](DbExecutor &) { body(); });
    };
    // The innermost open transaction decides the fate of a metric. In the fourth case "legacy"
    // vanishes with the legacy rollback while "core" stays, because its own transaction had
    // committed; in the fifth the roles are swapped, so "legacy" stays and "core" is dropped.
    const struct
    {
        const char *name;
        std::function<void()> run;
        QStringList kept;
    } cases[] = {
        { "committed",
          [&] {
              inCore([&] {
                  record("sale");
                  EXPECT_EQ(count(kTable), 0) << "stored before the commit";
              });
          },
          { "sale" } },
        { "rolled back",
          [&] {
              inCore([&] {
                  record("sale");
                  fail();
              });
          },
          {} },
        { "a nested body undone alone",
          [&] {
              inCore([&] {
                  record("outer");
                  // The exception is caught inside the outer body, so only the nested part is
                  // undone and the outer transaction goes on to commit "outer" and "after".
                  try {
                      inCore([&] {
                          record("nested");
                          fail();
                      });
                  } catch (const StateError &) { }
                  record("after");
              });
          },
          { "outer", "after" } },
        { "inside a legacy transaction that rolls back",
          [&] {
              gateway.transaction([&] {
                  record("legacy");
                  inCore([&] { record("core"); });
                  fail();
              });
          },
          { "core" } },
        { "around a legacy transaction",
          [&] {
              inCore([&] {
                  gateway.transaction([&] { record("legacy"); });
                  record("core");
                  fail();
              });
          },
          { "legacy" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway.execute(QStringLiteral("DELETE FROM client_telemetry_logs"));
        try {
            c.run();
        } catch (const StateError &) { }
        EXPECT_EQ(storedNames(), c.kept);
    }
}

TEST_F(TelemetryUploadTest, AMetricTheDatabaseRefusesIsDroppedWithALine)
{
    // Two different refusals, a value the table does not take and a database locked for the
    // cutoff, must both end in a log line and not in an exception. The order counts, since
    // failures[1] below is expected to be the lock.
    m_service->recordMetric(QStringLiteral("not_a_number"), Json::object(), std::nan(""));
    installLock(R"({"phase":"locked"})");
    m_service->recordMetric(QStringLiteral("during_cutoff"));
    test::run(m_service->uploadMetricsBatch());
    database.setCutoffLock(nullptr);

    EXPECT_EQ(count(kTable), 0);
    const QStringList failures = test::CapturedLog::startingWith(kRecordFailed);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[1].contains(QStringLiteral("CutoffMaintenanceActiveException")))
            << failures[1];
    EXPECT_TRUE(m_server.requests().empty());

    // A closed database is treated unlike a refusing one: the metric is dropped without a line, so
    // the number of failures stays at 2. The rows are counted only after reset(), when the
    // database can be queried again.
    database.close();
    m_service->recordMetric(QStringLiteral("closed"));
    test::run(m_service->uploadMetricsBatch());
    database.reset();
    EXPECT_EQ(count(kTable), 0);
    EXPECT_EQ(test::CapturedLog::startingWith(kRecordFailed).size(), 2) << "closed: silent";
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(TelemetryUploadTest, UploadsSendTheOldest100AndForgetThemOn200)
{
    test::run(m_service->uploadMetricsBatch());
    EXPECT_TRUE(m_server.requests().empty()) << "nothing to send";

    prefill(250);
    std::vector<size_t> sizes;
    // Four runs for 250 rows: they send 100, 100 and 50, and the fourth finds the table empty and
    // makes no request, hence three requests.
    for (int i = 0; i < 4; ++i)
        test::run(m_service->uploadMetricsBatch());
    ASSERT_EQ(m_server.requests().size(), 3u);
    // Runs on across the requests and is not reset for each, so a metric that was skipped,
    // repeated or sent out of order breaks the comparison from there on.
    int expected = 1;
    for (const test::HttpRequest &request : m_server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path(), "/api/v1/telemetry/upload");
        const Json body = *json::parse(request.body);
        sizes.push_back(body["metrics"].size());
        for (const Json &metric : body["metrics"]) {
            EXPECT_EQ(metric["metric_name"], "m" + std::to_string(expected));
            EXPECT_EQ(metric["metric_value"], double(expected));
            EXPECT_EQ(metric["timestamp"], "2026-12-15T08:00:00.000");
            EXPECT_EQ(metric["metadata"], "{\"n\":" + std::to_string(expected) + "}")
                    << "sent as the stored text";
            ++expected;
        }
    }
    EXPECT_EQ(sizes, (std::vector<size_t> { 100, 100, 50 }));
    EXPECT_EQ(count(kTable), 0);
    // Only the two full batches match this prefix; the third one uploaded 50.
    EXPECT_EQ(test::CapturedLog::startingWith(
                      QStringLiteral("[TelemetryUpload] Batch-uploaded 100 metrics"))
                      .size(),
              2);
}

TEST_F(TelemetryUploadTest, AnAnswerOtherThan200KeepsTheBatch)
{
    // Success codes such as 201 and 204 count as failures too, since only 200 lets the service
    // delete rows. Their line is known to the last character; for a 500 or a broken connection
    // just the prefix is compared.
    const struct
    {
        const char *name;
        test::HttpReply reply;
        QString line;
    } cases[] = {
        { "201", test::HttpReply::of("{}", 201), kUploadFailed + QStringLiteral("201") },
        { "204", test::HttpReply::of({}, 204), kUploadFailed + QStringLiteral("204") },
        { "500", test::HttpReply::of("{}", 500), kUploadError },
        { "connection dropped",
          test::HttpReply::of("{}").as(test::HttpReply::Mode::closeMidBody),
          kUploadError },
    };
    // Filled once for all cases: every later case finds three rows only because the earlier ones
    // kept them.
    prefill(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves each case with its own lines, so that exactly one match can be demanded.
        test::CapturedLog::lines().clear();
        m_server.setHandler([&](const test::HttpRequest &) { return c.reply; });
        test::run(m_service->uploadMetricsBatch());
        EXPECT_EQ(count(kTable), 3);
        const QStringList lines = test::CapturedLog::startingWith(c.line);
        ASSERT_EQ(lines.size(), 1) << test::CapturedLog::lines().join(QLatin1Char('\n'));
        if (c.line.startsWith(kUploadFailed)) {
            EXPECT_EQ(lines[0], c.line);
        }
    }
}

TEST_F(TelemetryUploadTest, AMetricRecordedWhileABatchIsOnItsWayStays)
{
    prefill(2);
    // The handler records a metric after the batch was read and before it is answered. The service
    // may thus delete only the rows it sent; emptying the table on success would lose "meanwhile".
    m_server.setHandler([this](const test::HttpRequest &) {
        m_service->recordMetric(QStringLiteral("meanwhile"));
        return test::HttpReply::of("{}");
    });
    test::run(m_service->uploadMetricsBatch());
    EXPECT_EQ(storedNames(), QStringList { QStringLiteral("meanwhile") });
}

TEST_F(TelemetryUploadTest, WarningsOfTheLogBecomeMetricsOutsideTheOpenTransaction)
{
    TelemetryUploadService::installWarningSink(m_service);
    Json data = Json::object();
    data["printer"] = "Kasa";
    try {
        gateway.transaction([&] {
            TelemetryService::instance().logStructured(
                    QStringLiteral("print_failed"), LogLevel::warning, data);
            TelemetryService::instance().logEvent(QStringLiteral("print_started"), data);
            EXPECT_EQ(count(kTable), 0);
            throw StateError(QStringLiteral("rolled back"));
        });
    } catch (const StateError &) { }
    // The failed transaction is logged as an error of its own; both reach the store.
    const auto stored = [&] {
        std::map<std::string, Json> events;
        for (const Json &row : gateway.query(kTable)) {
            EXPECT_EQ(row["metric_name"], "operational_event");
            EXPECT_EQ(row["metric_value"], 1.0);
            const Json event = *json::parse(row["metadata"].get<std::string>());
            events[event["event"].get<std::string>()] = event;
        }
        return events;
    };
    // The rows may arrive after the transaction has ended, so the test waits for the first one and
    // then lets pending events run. Without that second step the check that "print_started" is
    // missing could pass merely by being early.
    ASSERT_TRUE(test::waitUntil([&] { return stored().contains("print_failed"); }));
    test::processEvents();
    const auto events = stored();
    const Json &warning = events.at("print_failed");
    EXPECT_EQ(warning["level"], "WARNING");
    EXPECT_EQ(warning["printer"], "Kasa");
    EXPECT_FALSE(events.contains("print_started")) << "info entries stay out";
    EXPECT_EQ(events.at("error:sqlite_gateway:write")["level"], "ERROR");
    const qint64 before = count(kTable);

    // The sink holds the service weakly: once the service is gone, warnings are not stored.
    m_service.reset();
    TelemetryService::instance().logStructured(QStringLiteral("late"), LogLevel::error);
    test::processEvents();
    EXPECT_EQ(count(kTable), before);
}

} // namespace
} // namespace korvane
