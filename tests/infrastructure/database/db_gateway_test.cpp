#include "database_fixture.h"
#include "statement_trace.h"

#include "domain/events/domain_event.h"
#include "domain/events/event_publisher.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/database_exceptions.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace korvane {
namespace {

class MarkerEvent : public DomainEvent
{
public:
    explicit MarkerEvent(QString tag)
        : DomainEvent(EventType::stockChanged, std::nullopt)
        , tag(std::move(tag))
    { }
    QString tag;
};

// The telemetry entries logged while it lives.
struct LogRecorder
{
    LogRecorder()
    {
        QObject::connect(&TelemetryService::instance(),
                         &TelemetryService::logged,
                         &context,
                         [this](const TelemetryEvent &e) { events << e.event(); });
    }
    qsizetype count() const { return events.size(); }
    QObject context;
    QStringList events;
};

class DbGatewayTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        m_subscription = EventPublisher::instance().subscribe<MarkerEvent>(
                [this](const MarkerEvent &e) { m_delivered.push_back(e.tag); });
    }
    void TearDown() override
    {
        EventPublisher::instance().unsubscribe<MarkerEvent>(m_subscription);
        LegacyDatabaseTest::TearDown();
    }

    QStringList delivered()
    {
        test::processEvents();
        return m_delivered;
    }

    EventPublisher::SubscriptionId m_subscription = 0;
    QStringList m_delivered;
};

TEST_F(DbGatewayTest, NewFileIsCreatedAtTheCurrentSchemaVersionInWalMode)
{
    SQLite::Database &db = DatabaseManager::instance().getDatabase();
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 62);
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(db.execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
    EXPECT_EQ(db.execAndGet("PRAGMA foreign_keys").getInt(), 1);
    EXPECT_EQ(writtenCustomers(), 0);
}

TEST_F(DbGatewayTest, WritesApplyInOrderAndAFailureDoesNotDelayTheNext)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    EXPECT_THROW(gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1"))),
                 SqliteException);
    gateway.insert(QStringLiteral("customers"),
                   customer(QStringLiteral("c2"), QStringLiteral("ALİ")));
    EXPECT_TRUE(m_waits.empty()) << "a constraint error is never retried";
    const Rows rows = gateway.query(QStringLiteral("customers"),
                                    { .columns = { QStringLiteral("id") },
                                      .where = QStringLiteral("id != ''"),
                                      .orderBy = QStringLiteral("id") });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["id"], "c2");
}

TEST_F(DbGatewayTest, EventsArePublishedInOrderAfterCommitAndDroppedOnRollback)
{
    EXPECT_THROW(gateway.transaction([&] {
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("lost-1")));
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("lost-2")));
        throw std::runtime_error("kasa hatası");
    }),
                 std::runtime_error);
    EXPECT_TRUE(delivered().isEmpty());
    EXPECT_EQ(writtenCustomers(), 0);

    const int result = gateway.transaction([&] {
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("a")));
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("b")));
        EXPECT_TRUE(gateway.inTransaction());
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(gateway.inTransaction());
    EXPECT_EQ(delivered(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(DbGatewayTest, NestedFailureCaughtByTheOuterBodyLeavesNoWritesOrEventsBehind)
{
    gateway.transaction([&] {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("outer")));
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("outer")));
        try {
            gateway.transaction([&] {
                gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("inner")));
                EventPublisher::instance().publish(MarkerEvent(QStringLiteral("inner")));
                throw std::runtime_error("stok yetersiz");
            });
        } catch (const std::runtime_error &) { }
        gateway.transaction([&] {
            gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("after")));
        });
    });
    const Rows rows = gateway.query(QStringLiteral("customers"),
                                    { .columns = { QStringLiteral("id") },
                                      .where = QStringLiteral("id != ''"),
                                      .orderBy = QStringLiteral("id") });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], "after");
    EXPECT_EQ(rows[1]["id"], "outer");
    EXPECT_EQ(delivered(), QStringList { QStringLiteral("outer") });

    // Uncaught, a nested failure takes the whole transaction down.
    EXPECT_THROW(gateway.transaction([&] {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("x")));
        gateway.transaction([] { throw std::runtime_error("boom"); });
    }),
                 std::runtime_error);
    EXPECT_EQ(writtenCustomers(), 2);
}

TEST_F(DbGatewayTest, WritesSentOutsideRunAfterTheTransactionEndsCommittedOrNot)
{
    QStringList order;
    const auto outsideWrite = [&](const QString &id) {
        gateway.runOutsideTransaction([&, id] {
            EXPECT_FALSE(gateway.inTransaction());
            gateway.insert(QStringLiteral("customers"), customer(id));
            order << id;
        });
    };
    gateway.transaction([&] {
        outsideWrite(QStringLiteral("log-1"));
        order << QStringLiteral("body");
    });
    EXPECT_THROW(gateway.transaction([&] {
        outsideWrite(QStringLiteral("log-2"));
        throw std::runtime_error("rollback");
    }),
                 std::runtime_error);
    EXPECT_EQ(order,
              (QStringList {
                      QStringLiteral("body"), QStringLiteral("log-1"), QStringLiteral("log-2") }));
    EXPECT_EQ(writtenCustomers(), 2) << "the rolled-back body's outside write stays";
}

TEST_F(DbGatewayTest, BusyDatabaseRetriesTheWholeBodyWithGrowingWaitsAndOnlyTheLastRunsEvents)
{
    DatabaseManager::instance().getDatabase();
    SQLite::Database other(DatabaseManager::instance().getLegacyDatabasePath().toStdString(),
                           SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    m_onWait = [&](int waits) {
        if (waits == 2)
            other.exec("COMMIT"); // the other writer lets go during the second wait
    };
    int runs = 0;
    gateway.transaction([&] {
        ++runs;
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("run-%1").arg(runs)));
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c%1").arg(runs)));
        if (runs < 3) // a lock met in the middle of the body: the whole body runs again
            throw DatabaseLockedException(QStringLiteral("database is locked"));
    });
    EXPECT_EQ(runs, 3) << "the busy BEGIN never ran the body; the two mid-body locks did";
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150, 225, 338 }));
    EXPECT_EQ(delivered(), QStringList { QStringLiteral("run-3") });
    const Rows rows = gateway.query(
            QStringLiteral("customers"),
            { .columns = { QStringLiteral("id") }, .where = QStringLiteral("id != ''") });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "c3");
}

TEST_F(DbGatewayTest, ALockThatNeverClearsFailsAfterSixRuns)
{
    DatabaseManager::instance().getDatabase();
    SQLite::Database other(DatabaseManager::instance().getLegacyDatabasePath().toStdString(),
                           SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    LogRecorder logged;
    try {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        FAIL();
    } catch (const DatabaseLockedException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("database is locked")));
    }
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150, 225, 338, 507 }));
    ASSERT_GE(logged.count(), 1);
    other.exec("ROLLBACK");
}

TEST_F(DbGatewayTest, CutoffLockRefusesWritesWithTheirOperationLabels)
{
    installLock(R"({"phase":"locked"})");
    struct Case
    {
        std::function<void()> write;
        const char *operation;
    };
    const std::vector<Case> cases = {
        { [&] { gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1"))); },
          "DbGateway.insert:insert:customers" },
        { [&] {
             gateway.update(QStringLiteral("products"), Json { { "price", 1.0 } });
         },
          "DbGateway.update:update:products" },
        { [&] { gateway.delete_(QStringLiteral("sales")); }, "DbGateway.delete:delete:sales" },
        { [&] { gateway.rawUpdate(QStringLiteral("UPDATE customers SET name = 'X'")); },
          "DbGateway.rawUpdate:rawUpdate" },
        { [&] { gateway.execute(QStringLiteral("DELETE FROM customers")); },
          "DbGateway.execute:execute" },
        { [&] { gateway.transaction([] {}); }, "DbGateway.transaction:transaction" },
    };
    for (const Case &c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.operation << " was let through";
        } catch (const CutoffMaintenanceActiveException &e) {
            EXPECT_EQ(e.operation(), QString::fromLatin1(c.operation));
            EXPECT_EQ(e.rawMessage(), CutoffMaintenanceActiveException::kWriteRefusedMessage);
            EXPECT_EQ(e.phase(), CutoffMaintenancePhase::locked);
        }
    }
    EXPECT_EQ(writtenCustomers(), 0) << "reads still answer";
    EXPECT_TRUE(m_waits.empty());
}

TEST_F(DbGatewayTest, BackupFlagRefusesNewWritesButNotTheOpenTransaction)
{
    auto lock = installLock(nullptr);
    gateway.transaction([&] {
        DatabaseManager::setBackupWriteFlag(true);
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("inside")));
        EXPECT_EQ(lock->state().activeWriteCount, 1);
    });
    EXPECT_EQ(lock->state().activeWriteCount, 0);
    try {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("outside")));
        FAIL();
    } catch (const CutoffMaintenanceActiveException &e) {
        EXPECT_EQ(e.phase(), CutoffMaintenancePhase::idle);
    }
    DatabaseManager::installCutoffLock(nullptr);
    // Without a lock the writer meets the flag in its wait; the backup cannot finish while this
    // thread waits, so it is refused rather than left hanging.
    EXPECT_THROW(gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("late"))),
                 DatabaseLockedException);
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150, 225, 338, 507 }));
    DatabaseManager::setBackupWriteFlag(false);
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(DbGatewayTest, ClosedManagerAnswersReadsEmptyAndRefusesWritesWithoutLogging)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    DatabaseManager::instance().close();
    LogRecorder logged;
    EXPECT_TRUE(gateway.query(QStringLiteral("customers")).empty());
    try {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c2")));
        FAIL();
    } catch (const DatabaseClosedException &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("DatabaseClosedException: Veritabanı bağlantısı kapalı."));
    }
    EXPECT_EQ(logged.count(), 0);
    DatabaseManager::instance().getDatabase();
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(DbGatewayTest, ReadFailuresAreLoggedExceptOnTheTelemetryTable)
{
    LogRecorder logged;
    const QueryOptions broken { .where = QStringLiteral("no_such_column = ?"), .whereArgs = { 1 } };
    EXPECT_THROW(gateway.query(QStringLiteral("client_telemetry_logs"), broken), SqliteException);
    EXPECT_EQ(logged.count(), 0);
    EXPECT_THROW(gateway.query(QStringLiteral("customers"), broken), SqliteException);
    ASSERT_EQ(logged.count(), 1);
    EXPECT_EQ(logged.events.at(0), QStringLiteral("error:sqlite_gateway:query:customers"));
}

TEST_F(DbGatewayTest, ValuesAreBoundAndNamesAreCheckedSoOutsideTextNeverBecomesSql)
{
    const QString hostile = QStringLiteral("x'); DROP TABLE customers; --");
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1"), hostile));
    const Rows rows
            = gateway.query(QStringLiteral("customers"),
                            { .where = QStringLiteral("name = ?"), .whereArgs = { hostile } });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THROW(gateway.insert(QStringLiteral("customers; DROP TABLE sales"),
                                customer(QStringLiteral("c2"))),
                 ArgumentError);
    Json badColumn = customer(QStringLiteral("c3"));
    badColumn["name\" = 'x' --"] = 1;
    EXPECT_THROW(gateway.insert(QStringLiteral("customers"), badColumn), ArgumentError);
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(DbGatewayTest, RowsKeepSqliteStorageClasses)
{
    const Rows rows
            = gateway.rawQuery(QStringLiteral("SELECT 1 AS i, 1.5 AS r, 'ş' AS t, NULL AS n, "
                                              "x'00ff' AS b, ? AS bound"),
                               { Json(true) });
    ASSERT_EQ(rows.size(), 1u);
    const Row &row = rows[0];
    EXPECT_TRUE(row["i"].is_number_integer());
    EXPECT_TRUE(row["r"].is_number_float());
    EXPECT_EQ(row["t"], "ş");
    EXPECT_TRUE(row["n"].is_null());
    EXPECT_EQ(row["b"].get_binary(), (std::vector<uint8_t> { 0x00, 0xff }));
    EXPECT_EQ(row["bound"], 1);
    const Rows repeated = gateway.rawQuery(QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS a"));
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0].dump(), R"({"a":3,"b":2})") << "a repeated name keeps its first place";
    EXPECT_EQ(gateway.insert(QStringLiteral("customers"),
                             customer(QStringLiteral("c1")),
                             ConflictAlgorithm::ignore),
              2)
            << "the walk-in customer is the first row";
    EXPECT_EQ(gateway.insert(QStringLiteral("customers"),
                             customer(QStringLiteral("c1")),
                             ConflictAlgorithm::ignore),
              0)
            << "an ignored insert reports no row";
}

TEST_F(DbGatewayTest, AReadOrWriteOutsideATransactionRunsOnlyItsOwnStatement)
{
    gateway.execute(QStringLiteral("CREATE TABLE notes (text TEXT)"));
    test::StatementTrace trace(DatabaseManager::instance().getDatabase());
    gateway.rawInsert(QStringLiteral("INSERT INTO notes VALUES (?)"), { "a" });
    gateway.rawQuery(QStringLiteral("SELECT text FROM notes"));
    EXPECT_EQ(trace.statements,
              (std::vector<std::string> { "INSERT INTO notes VALUES (?)",
                                          "SELECT text FROM notes" }));
}

// An authorizer that refuses every statement stands in for a connection that stopped answering:
// it fails "SELECT 1" as a closed handle would.
int refuseEverything(void *, int, const char *, const char *, const char *, const char *)
{
    return SQLITE_DENY;
}

TEST_F(DbGatewayTest, AConnectionThatStopsAnsweringIsReplacedAndTheCallGoesThrough)
{
    gateway.execute(QStringLiteral("CREATE TABLE notes (text TEXT)"));
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        { "read",
          [&] {
              EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM notes"))
                                .at(0)["n"],
                        0);
          } },
        { "write",
          [&] {
              gateway.rawInsert(QStringLiteral("INSERT INTO notes VALUES (?)"), { "w" });
          } },
        { "transaction",
          [&] {
              gateway.transaction([&] {
                  gateway.rawInsert(QStringLiteral("INSERT INTO notes (text) VALUES (?)"), { "t" });
              });
          } },
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        LogRecorder logged;
        SQLite::Database &db = DatabaseManager::instance().getDatabase();
        // A temporary table lives and dies with its connection.
        db.exec("CREATE TEMP TABLE connection_marker (x)");
        sqlite3_set_authorizer(db.getHandle(), &refuseEverything, nullptr);
        EXPECT_NO_THROW(call());
        EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_temp_master"))
                          .at(0)["n"],
                  0)
                << "a new connection answered";
        EXPECT_EQ(logged.count(), 0) << "the caller never saw the stale connection";
    }
    EXPECT_EQ(count(QStringLiteral("notes")), 2);
}

TEST_F(DbGatewayTest, AFailureOnAnAnsweringConnectionReachesTheCallerAndKeepsTheConnection)
{
    DatabaseManager::instance().getDatabase().exec("CREATE TEMP TABLE connection_marker (x)");
    EXPECT_THROW(gateway.rawQuery(QStringLiteral("SELECT * FROM no_such_table")), SqliteException);
    EXPECT_THROW(gateway.rawInsert(QStringLiteral("INSERT INTO no_such_table VALUES (1)")),
                 SqliteException);
    EXPECT_THROW(gateway.transaction([&] { gateway.execute(QStringLiteral("DROP TABLE nope")); }),
                 SqliteException);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_temp_master"))
                      .at(0)["n"],
              1);
}

} // namespace
} // namespace korvane
