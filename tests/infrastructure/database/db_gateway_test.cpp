/*
 * Runs the SQLite gateway against real database files and checks what callers may rely on: commit
 * and rollback, retries on a busy file, refusals under a lock or backup, binding of values, and
 * recovery of a connection. The main fixture subscribes to a marker event, so a test can compare
 * the rows that stayed in the file with the events that were delivered. Several tests open a
 * second connection to hold the write lock, and compare the recorded retry waits with an exact
 * list. The last fixture adds a second file with its own gateway and shows that transactions on
 * the two files stay independent, even when one is opened inside the other.
 */
#include "database_fixture.h"
#include "statement_trace.h"

#include "domain/events/domain_event.h"
#include "domain/events/event_publisher.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/file/database_file_checks.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/sql_value.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"

#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace korvane {
namespace {

// An event that carries nothing but a tag. The fixture subscribes by this class, so the tags alone
// tell which publish calls reached a subscriber and in what order.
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
        // The connection is bound to `context`, so it ends when the recorder is destroyed. Without
        // that, a later telemetry entry would call the lambda with a dangling `this`.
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
    // The base set-up runs first and the subscription comes last; TearDown undoes them in the
    // opposite order.
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        m_subscription = EventPublisher::instance().subscribe<MarkerEvent>(
                [this](const MarkerEvent &e) { m_delivered.push_back(e.tag); });
    }
    void TearDown() override
    {
        // The publisher is a process-wide singleton and the handler captures `this`, so the
        // subscription must end with the test, or a later marker event would reach a destroyed
        // fixture.
        EventPublisher::instance().unsubscribe<MarkerEvent>(m_subscription);
        LegacyDatabaseTest::TearDown();
    }

    // Lets pending events run before reading the list, so an empty result means that nothing was
    // delivered rather than that it has not arrived yet. The list keeps growing through a test: a
    // second call also returns the tags seen by the first.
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
    SQLite::Database &db = database.getDatabase();
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 63);
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(db.execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
    EXPECT_EQ(db.execAndGet("PRAGMA foreign_keys").getInt(), 1);
    EXPECT_EQ(writtenCustomers(), 0);

    // The counter's own connection waits briefly for a busy file: with the six runs of a lock
    // retry, a few seconds at most before the user reads the lock message.
    LegacyDatabase program(m_dir.filePath(QStringLiteral("program.db")));
    EXPECT_EQ(program.getDatabase().execAndGet("PRAGMA busy_timeout").getInt(),
              LocalDatabase::kBusyTimeoutMs);
    // With a timeout of at most 1000 ms, six runs spend up to 6 s inside SQLite. The five waits
    // between them add 100 + 150 + 225 + 338 + 507 = 1320 ms.
    EXPECT_LE(LocalDatabase::kBusyTimeoutMs, 1000);
}

// A commit that grows the log past the checkpoint mark gets it folded into the file, off the
// committing call: the file takes in what the log held, and a later write starts the log over.
TEST_F(DbGatewayTest, ALogPastTheCheckpointMarkIsFoldedIntoTheFile)
{
    const QString path = database.path();
    // Taken before the bulk insert, as the baseline for seeing the main file grow. In WAL mode a
    // commit goes to the log first, so growth here shows that a checkpoint has copied pages over.
    const qint64 before = QFileInfo(path).size();
    gateway.transaction([&] {
        // One statement writes 2000 rows. The format pads each number with zeros to 2000
        // characters, so the names alone come to 4,000,000 bytes, the figure the wait below
        // compares with.
        gateway.execute(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO customers (id, name, created_at, updated_at) "
                "SELECT 'F-' || i, printf('%02000d', i), 't', 't' FROM n"));
    });
    // The checkpoint runs apart from the committing call, so the size is polled for up to 10
    // seconds instead of being read once.
    ASSERT_TRUE(
            test::waitUntil([&] { return QFileInfo(path).size() > before + 2000 * 2000; }, 10000));
    // A finished checkpoint leaves the log file in place; it takes another write to begin again at
    // its start, which is why the log is probed after this insert.
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("after")));
    const WalLogProbe log = DatabaseFileChecks::probeWalLog(DatabaseFiles::walPath(path), false);
    ASSERT_TRUE(log.valid);
    // At SQLite's default page size of 4096 bytes, 4,000,000 bytes need more than 970 frames. A
    // count below 100 therefore means that the log began again and did not merely grow.
    EXPECT_LT(log.committedFrames, 100);
    EXPECT_EQ(writtenCustomers(), 2001);
}

TEST_F(DbGatewayTest, WritesApplyInOrderAndAFailureDoesNotDelayTheNext)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    // The second "c1" breaks the unique id. The error goes straight to the caller, and the insert
    // of "c2" after it must work as if nothing had happened.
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
        // Published before the body's first write, yet still dropped: events are held from the
        // start of the transaction, not from its first statement.
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("lost-1")));
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("lost-2")));
        throw std::runtime_error("kasa hatası");
    }),
                 std::runtime_error);
    EXPECT_TRUE(delivered().isEmpty());
    EXPECT_EQ(writtenCustomers(), 0);

    // The gateway hands back what the body returns, so a caller can take a result out of a
    // transaction without a captured variable.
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
    // The three bodies use one file, so the two inner calls nest in the outer transaction. The
    // failed one loses its own row and event, while the writes before and after it commit together
    // at the end.
    gateway.transaction([&] {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("outer")));
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("outer")));
        try {
            gateway.transaction([&] {
                gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("inner")));
                EventPublisher::instance().publish(MarkerEvent(QStringLiteral("inner")));
                // Leaves the nested call as an exception, and the outer body catches it. Because
                // it goes no further, the outer transaction may still commit.
                throw std::runtime_error("stok yetersiz");
            });
        } catch (const std::runtime_error &) { }
        // Shows that a nested transaction can be opened again after an earlier one was undone.
        gateway.transaction([&] {
            gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("after")));
        });
    });
    const Rows rows = gateway.query(QStringLiteral("customers"),
                                    { .columns = { QStringLiteral("id") },
                                      .where = QStringLiteral("id != ''"),
                                      .orderBy = QStringLiteral("id") });
    ASSERT_EQ(rows.size(), 2u);
    // Rows are sorted by id, so "after" comes before "outer" although it was written later.
    EXPECT_EQ(rows[0]["id"], "after");
    EXPECT_EQ(rows[1]["id"], "outer");
    EXPECT_EQ(delivered(), QStringList { QStringLiteral("outer") });

    // Uncaught, a nested failure takes the whole transaction down.
    EXPECT_THROW(gateway.transaction([&] {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("x")));
        // Nobody catches this inside the outer body, so it passes through both calls and "x" is
        // undone too. The count stays at the 2 rows of the first transaction.
        gateway.transaction([] { throw std::runtime_error("boom"); });
    }),
                 std::runtime_error);
    EXPECT_EQ(writtenCustomers(), 2);
}

TEST_F(DbGatewayTest, WritesSentOutsideRunAfterTheTransactionEndsCommittedOrNot)
{
    QStringList order;
    const auto outsideWrite = [&](const QString &id) {
        // The work is stored and runs after `outsideWrite` has returned, so `id` is captured by
        // value. A reference would point at a temporary string that is gone by then.
        gateway.runOutsideTransaction([&, id] {
            // The deferred work finds no transaction open, so its insert commits by itself and
            // cannot be undone by the body that asked for it.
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
    // "log-1" was asked for before "body" was appended but comes after it, which proves the
    // deferral. "log-2" is there although its transaction was rolled back.
    EXPECT_EQ(order,
              (QStringList {
                      QStringLiteral("body"), QStringLiteral("log-1"), QStringLiteral("log-2") }));
    EXPECT_EQ(writtenCustomers(), 2) << "the rolled-back body's outside write stays";
}

TEST_F(DbGatewayTest, BusyDatabaseRetriesTheWholeBodyWithGrowingWaitsAndOnlyTheLastRunsEvents)
{
    // Makes sure the file exists before the second connection opens it, because that connection
    // does not pass OPEN_CREATE.
    database.getDatabase();
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so the gateway finds
    // the file busy from its first attempt.
    other.exec("BEGIN IMMEDIATE");
    m_onWait = [&](int waits) {
        if (waits == 2)
            other.exec("COMMIT"); // the other writer lets go during the second wait
    };
    int runs = 0;
    // Five attempts in all. Two fail at BEGIN (waits 100 and 150), the lock is released in the
    // second wait, runs 1 and 2 throw from the body (waits 225 and 338), and run 3 commits.
    gateway.transaction([&] {
        ++runs;
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("run-%1").arg(runs)));
        // The id carries the run number, so a row left over from an abandoned run would show up
        // beside "c3" instead of being hidden by it.
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c%1").arg(runs)));
        if (runs < 3) // a lock met in the middle of the body: the whole body runs again
            throw DatabaseLockedException(QStringLiteral("database is locked"));
    });
    EXPECT_EQ(runs, 3) << "the busy BEGIN never ran the body; the two mid-body locks did";
    // Each wait is one and a half times the one before, rounded to whole milliseconds: 100, 150,
    // 225, then 337.5 as 338. The steps continue in one series across both kinds of lock failure.
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150, 225, 338 }));
    // Events published in an abandoned run are dropped with its writes. Otherwise subscribers
    // would hear of one change three times.
    EXPECT_EQ(delivered(), QStringList { QStringLiteral("run-3") });
    const Rows rows = gateway.query(
            QStringLiteral("customers"),
            { .columns = { QStringLiteral("id") }, .where = QStringLiteral("id != ''") });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "c3");
}

TEST_F(DbGatewayTest, ALockThatNeverClearsFailsAfterSixRuns)
{
    database.getDatabase();
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    LogRecorder logged;
    try {
        // A single insert outside a transaction goes through the same retry as a whole body.
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        FAIL();
    } catch (const DatabaseLockedException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("database is locked")));
    }
    // Five waits lie between six runs; after the sixth failure there is no further wait. The last
    // one is 338 × 1.5 = 507.
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150, 225, 338, 507 }));
    // Giving up on the lock leaves a telemetry entry, unlike a transaction that gives way or a
    // write refused because the manager is closed.
    ASSERT_GE(logged.count(), 1);
    other.exec("ROLLBACK");
}

// What a worker's long transaction reads to give way: a write counts from its asking, through
// its waits for the file, to its end, once however deep its calls nest, failed or not.
TEST_F(DbGatewayTest, AWriteIsCountedUnderWayFromItsAskingToItsEnd)
{
    // A shared, read-only view of the counter: the holder can load the number but cannot change
    // it, and the shared pointer keeps it alive for the holder.
    const std::shared_ptr<const std::atomic<int>> underWay = database.writesUnderWay();
    database.getDatabase();
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    std::vector<int> whileWaiting;
    m_onWait = [&](int waits) {
        // Sampled while the transaction is still trying to begin, before its body has run at all.
        whileWaiting.push_back(underWay->load());
        if (waits == 2)
            other.exec("COMMIT");
    };
    std::vector<int> inside;
    gateway.transaction([&] {
        inside.push_back(underWay->load());
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        gateway.transaction([&] {
            // One outer transaction, one insert and one nested transaction have been called by
            // now, and the counter still reads 1. It counts the outermost write, not the calls
            // inside it.
            inside.push_back(underWay->load());
            gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c2")));
        });
    });
    EXPECT_EQ(whileWaiting, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(inside, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(underWay->load(), 0);
    // "c1" is already committed, so this insert fails on the duplicate id. The count must come
    // back to 0 on this path too, or a reader would go on seeing a write that has ended.
    EXPECT_THROW(gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1"))),
                 std::exception);
    EXPECT_EQ(underWay->load(), 0);
}

// A body that gives way is rolled back whole, and its owner is not told of a failure.
TEST_F(DbGatewayTest, ATransactionThatGivesWayKeepsNothingAndLogsNothing)
{
    LogRecorder logged;
    // The exception still reaches the caller, so the code that started the transaction can tell
    // that it gave way and decide when to try again.
    EXPECT_THROW(gateway.transaction([&] {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
        throw TransactionGaveWayException();
    }),
                 TransactionGaveWayException);
    EXPECT_EQ(writtenCustomers(), 0);
    EXPECT_FALSE(gateway.inTransaction());
    EXPECT_EQ(logged.count(), 0) << logged.events.join(u',').toStdString();
}

TEST_F(DbGatewayTest, CutoffLockRefusesWritesWithTheirOperationLabels)
{
    installLock(R"({"phase":"locked"})");
    // Pairs a write with the label its refusal must carry. The label names the gateway method, the
    // operation and, where the call takes one, the table; raw SQL and transactions have no table
    // part.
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
            // This records a failure without leaving the loop, so the remaining kinds of write are
            // still checked when one gets through.
            ADD_FAILURE() << c.operation << " was let through";
        } catch (const CutoffMaintenanceActiveException &e) {
            EXPECT_EQ(e.operation(), QString::fromLatin1(c.operation));
            EXPECT_EQ(e.rawMessage(), CutoffMaintenanceActiveException::kWriteRefusedMessage);
            EXPECT_EQ(e.phase(), CutoffMaintenancePhase::locked);
        }
    }
    EXPECT_EQ(writtenCustomers(), 0) << "reads still answer";
    // A refusal by the lock is final for the call: it is not treated as a busy file, so there is
    // no wait and no second run.
    EXPECT_TRUE(m_waits.empty());
}

TEST_F(DbGatewayTest, BackupFlagRefusesNewWritesButNotTheOpenTransaction)
{
    auto lock = installLock(nullptr);
    gateway.transaction([&] {
        // The flag goes up in the middle of a transaction. The insert after it joins the one
        // already open and is let through, so a body that has begun can finish its work.
        database.setBackupWriteFlag(true);
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("inside")));
        // The insert and the transaction around it count as one active write, and the count falls
        // to 0 once the transaction ends.
        EXPECT_EQ(lock->state().activeWriteCount, 1);
    });
    EXPECT_EQ(lock->state().activeWriteCount, 0);
    try {
        gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("outside")));
        FAIL();
    } catch (const CutoffMaintenanceActiveException &e) {
        // The phase is idle, so it is the backup flag and not a maintenance phase that caused this
        // refusal. The same exception type serves both cases.
        EXPECT_EQ(e.phase(), CutoffMaintenancePhase::idle);
    }
    // With the lock detached, the flag is no longer turned into an immediate refusal. The write
    // goes through the ordinary busy retries and ends as a locked database after five waits.
    database.setCutoffLock(nullptr);
    // Without a lock the writer meets the flag in its wait; the backup cannot finish while this
    // thread waits, so it is refused rather than left hanging.
    EXPECT_THROW(gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("late"))),
                 DatabaseLockedException);
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150, 225, 338, 507 }));
    database.setBackupWriteFlag(false);
    // Just "inside" was kept: "outside" was refused at once and "late" ran out of retries.
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(DbGatewayTest, ClosedManagerAnswersReadsEmptyAndRefusesWritesWithoutLogging)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    // From here a read gives an empty result while a write throws. A caller that must tell an
    // empty table from a closed database cannot do so from a read.
    database.close();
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
    // Asking for the connection opens the file again, and the one row shows that "c1" survived the
    // close and that the refused "c2" left nothing.
    database.getDatabase();
    EXPECT_EQ(writtenCustomers(), 1);
}

TEST_F(DbGatewayTest, ReadFailuresAreLoggedExceptOnTheTelemetryTable)
{
    LogRecorder logged;
    const QueryOptions broken { .where = QStringLiteral("no_such_column = ?"), .whereArgs = { 1 } };
    // The same broken query runs on two tables, so the table name is the one thing that decides
    // whether a failure is logged. The exception reaches the caller in both cases.
    EXPECT_THROW(gateway.query(QStringLiteral("client_telemetry_logs"), broken), SqliteException);
    EXPECT_EQ(logged.count(), 0);
    EXPECT_THROW(gateway.query(QStringLiteral("customers"), broken), SqliteException);
    ASSERT_EQ(logged.count(), 1);
    EXPECT_EQ(logged.events.at(0), QStringLiteral("error:sqlite_gateway:query:customers"));
}

TEST_F(DbGatewayTest, ValuesAreBoundAndNamesAreCheckedSoOutsideTextNeverBecomesSql)
{
    // Text that would end the string literal and drop the table if it were pasted into the
    // statement. It is used both as a stored value and as a search argument.
    const QString hostile = QStringLiteral("x'); DROP TABLE customers; --");
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1"), hostile));
    const Rows rows
            = gateway.query(QStringLiteral("customers"),
                            { .where = QStringLiteral("name = ?"), .whereArgs = { hostile } });
    // Exactly one match means that the text was stored and compared character for character, and
    // that the table still exists.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THROW(gateway.insert(QStringLiteral("customers; DROP TABLE sales"),
                                customer(QStringLiteral("c2"))),
                 ArgumentError);
    // A record's key becomes a column name only when it is a plain one, on either write.
    for (const char *key : { "name\" = 'x' --", "şube", "9a", "" }) {
        Json badColumn = customer(QStringLiteral("c3"));
        // The record is otherwise complete and uses a new id, so the bad key is the one reason
        // left for the refusal.
        badColumn[key] = 1;
        EXPECT_THROW(gateway.insert(QStringLiteral("customers"), badColumn), ArgumentError) << key;
        Json badChange = Json::object();
        badChange[key] = 1;
        EXPECT_THROW(gateway.update(QStringLiteral("customers"), badChange), ArgumentError) << key;
    }
    EXPECT_EQ(writtenCustomers(), 1);
}

// A table or column name is letters, digits and "_", not beginning with a digit; every other
// character refuses it, whatever comes first.
TEST(SqlIdentifierTest, OnlyPlainNamesPass)
{
    for (const char *name : { "id", "_x", "price_minor", "A9", "Z_z_0" })
        EXPECT_EQ(sql::checkedIdentifier(QString::fromLatin1(name)), QString::fromLatin1(name))
                << name;
    // The name must be plain from its first character to its last. Letters and digits mean ASCII
    // ones here: "ş" and the Arabic-Indic digit "٩" are refused, the latter both at the start and
    // after a valid letter. A null string is refused too.
    for (const QString &name : { QString(),
                                 QStringLiteral("9a"),
                                 QStringLiteral("a b"),
                                 QStringLiteral("a-b"),
                                 QStringLiteral("ad\"ı"),
                                 QStringLiteral("şube"),
                                 QStringLiteral("x;"),
                                 QStringLiteral("\nid"),
                                 QStringLiteral("٩x"),
                                 QStringLiteral("x٩") })
        EXPECT_THROW(sql::checkedIdentifier(name), ArgumentError) << name.toStdString();
}

TEST_F(DbGatewayTest, RowsKeepSqliteStorageClasses)
{
    // One row with a value of each SQLite storage class, plus a bound boolean, to see which JSON
    // type each becomes.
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
    const std::vector<uint8_t> &bytes = row["b"].get_binary();
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 0x00, 0xff }));
    // SQLite has no boolean storage class, so a bound `true` comes back as the integer 1.
    EXPECT_EQ(row["bound"], 1);
    const Rows repeated = gateway.rawQuery(QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS a"));
    ASSERT_EQ(repeated.size(), 1u);
    // The two columns named "a" become one key that holds the later value, 3. Code that joins
    // tables with equal column names needs aliases to keep both values.
    EXPECT_EQ(repeated[0].dump(), R"({"a":3,"b":2})") << "a repeated name keeps its first place";
    EXPECT_EQ(gateway.insert(QStringLiteral("customers"),
                             customer(QStringLiteral("c1")),
                             ConflictAlgorithm::ignore),
              2)
            << "the walk-in customer is the first row";
    // SQLite's last row id does not change when an insert is ignored, so reading it alone would
    // give 2 again. The gateway reports 0, which lets a caller tell "skipped" from "inserted".
    EXPECT_EQ(gateway.insert(QStringLiteral("customers"),
                             customer(QStringLiteral("c1")),
                             ConflictAlgorithm::ignore),
              0)
            << "an ignored insert reports no row";
}

TEST_F(DbGatewayTest, AReadOrWriteOutsideATransactionRunsOnlyItsOwnStatement)
{
    gateway.execute(QStringLiteral("CREATE TABLE notes (text TEXT)"));
    // Started after the table is created, so the trace holds nothing but the two calls under test.
    test::StatementTrace trace(database.getDatabase());
    gateway.rawInsert(QStringLiteral("INSERT INTO notes VALUES (?)"), { "a" });
    gateway.rawQuery(QStringLiteral("SELECT text FROM notes"));
    // The comparison is exact: a BEGIN, a COMMIT or a probing "SELECT 1" around either call would
    // make it fail. Placeholders appear as written, not as their values.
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
    // The three ways into the gateway, run in this order. The read expects 0 rows because it comes
    // before the two calls that insert.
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
        // Fetched again in each round, because the call replaces the connection and a reference
        // from the round before would refer to the old one.
        SQLite::Database &db = database.getDatabase();
        // A temporary table lives and dies with its connection.
        db.exec("CREATE TEMP TABLE connection_marker (x)");
        sqlite3_set_authorizer(db.getHandle(), &refuseEverything, nullptr);
        EXPECT_NO_THROW(call());
        // This query is the proof of replacement: on the old connection the temporary table would
        // be counted, or the authorizer would refuse the query itself.
        EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_temp_master"))
                          .at(0)["n"],
                  0)
                << "a new connection answered";
        EXPECT_EQ(logged.count(), 0) << "the caller never saw the stale connection";
    }
    // One row from the plain write and one from the transaction. A call repeated after it had
    // already taken effect would give more.
    EXPECT_EQ(count(QStringLiteral("notes")), 2);
}

TEST_F(DbGatewayTest, AFailureOnAnAnsweringConnectionReachesTheCallerAndKeepsTheConnection)
{
    // The marker table lives in this connection alone. It is counted again at the end, and a 1
    // there means that none of the three failures led to a reconnect.
    database.getDatabase().exec("CREATE TEMP TABLE connection_marker (x)");
    EXPECT_THROW(gateway.rawQuery(QStringLiteral("SELECT * FROM no_such_table")), SqliteException);
    EXPECT_THROW(gateway.rawInsert(QStringLiteral("INSERT INTO no_such_table VALUES (1)")),
                 SqliteException);
    EXPECT_THROW(gateway.transaction([&] { gateway.execute(QStringLiteral("DROP TABLE nope")); }),
                 SqliteException);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_temp_master"))
                      .at(0)["n"],
              1);
}

// SQLite itself may end the whole transaction while its body goes on: an OR ROLLBACK conflict
// (part of the gateway's API), a full disk, an I/O error. A body that catches that failure must
// neither write the rest in autocommit nor commit: each later call fails, and nothing is kept.
TEST_F(DbGatewayTest, AFailureThatEndedTheWholeTransactionLetsNothingOfItsBodyCommit)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("taken")));
    // The id exists already, and with this conflict rule SQLite does more than fail the insert: it
    // rolls back the whole open transaction, including any nested level.
    const auto conflictingInsert = [&] {
        gateway.insert(QStringLiteral("customers"),
                       customer(QStringLiteral("taken")),
                       ConflictAlgorithm::rollback);
    };
    struct Case
    {
        const char *name;
        // Runs the failing step inside the body and catches what it throws.
        std::function<void()> failAndCatch;
    };
    const Case cases[] = {
        { "in the body",
          [&] {
              try {
                  conflictingInsert();
              } catch (const SqliteException &) { }
          } },
        { "in a nested body",
          [&] {
              try {
                  // The nested call lets the original SqliteException out, although the outer
                  // transaction is gone as well. The outer body catches it and cannot tell from
                  // its type that everything before it was undone.
                  gateway.transaction(conflictingInsert);
              } catch (const SqliteException &) { }
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList later;
        // The body catches all the errors and returns normally, so this exception comes from the
        // gateway at the point where it would have committed.
        EXPECT_THROW(gateway.transaction([&] {
            gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("before")));
            EventPublisher::instance().publish(MarkerEvent(QStringLiteral("before")));
            c.failAndCatch();
            for (const auto &[what, call] : std::vector<std::pair<QString, std::function<void()>>> {
                         { QStringLiteral("insert"),
                           [&] {
                               gateway.insert(QStringLiteral("customers"),
                                              customer(QStringLiteral("after")));
                           } },
                         { QStringLiteral("read"),
                           [&] {
                               gateway.rawQuery(QStringLiteral("SELECT 1"));
                           } },
                         { QStringLiteral("nested"),
                           [&] {
                               gateway.transaction([] {});
                           } },
                 }) {
                try {
                    // A read is refused like a write: its answer would come from a file where the
                    // body's earlier rows no longer exist. A nested transaction is refused as
                    // well, since it could otherwise begin and commit on its own.
                    call();
                } catch (const TransactionLostException &) {
                    later << what;
                }
            }
        }),
                     TransactionLostException);
        EXPECT_EQ(later,
                  (QStringList { QStringLiteral("insert"),
                                 QStringLiteral("read"),
                                 QStringLiteral("nested") }))
                << "every later call of the body fails";
        // "taken" was committed beforehand. SQLite's own rollback removed "before", and the
        // gateway refused "after".
        EXPECT_EQ(writtenCustomers(), 1) << "neither the rows before nor after the failure stay";
        EXPECT_TRUE(delivered().isEmpty());
        EXPECT_TRUE(m_waits.empty()) << "the body is never run again";
    }
    // The next transaction starts clean.
    gateway.transaction(
            [&] { gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("next"))); });
    EXPECT_EQ(writtenCustomers(), 2);
}

TEST_F(DbGatewayTest, AWriteSentOutsideAFailedTransactionKeepsItsEvents)
{
    EXPECT_THROW(gateway.transaction([&] {
        // Published directly in the body, so it belongs to the transaction that is rolled back.
        // The event inside the deferred work below belongs to that work instead, and is delivered
        // after it.
        EventPublisher::instance().publish(MarkerEvent(QStringLiteral("dropped")));
        gateway.runOutsideTransaction([&] {
            gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("log")));
            EventPublisher::instance().publish(MarkerEvent(QStringLiteral("outside")));
        });
        throw std::runtime_error("rollback");
    }),
                 std::runtime_error);
    EXPECT_EQ(writtenCustomers(), 1);
    EXPECT_EQ(delivered(), QStringList { QStringLiteral("outside") });
}

// A second file with a gateway of its own, as Core Next's database will be: its transactions and
// the legacy file's never join, never roll each other back, and each file's events wait for that
// file's own commit.
class TwoDatabasesTest : public DbGatewayTest
{
protected:
    // Passed to LocalDatabase as the function that opens the file, hence static. It creates its
    // table if needed, so opening the same file again does no harm.
    static LocalDatabase::Opening openPlain(const QString &path, int busyTimeoutMs)
    {
        auto db = std::make_unique<SQLite::Database>(
                path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs);
        db->exec("PRAGMA journal_mode = WAL");
        db->exec("CREATE TABLE IF NOT EXISTS entries (id TEXT PRIMARY KEY)");
        return { std::move(db), std::nullopt, false };
    }

    void writeLegacy(const char *id)
    {
        gateway.insert(QStringLiteral("customers"), customer(QString::fromLatin1(id)));
    }
    void writeSecond(const char *id)
    {
        second.insert(QStringLiteral("entries"), Json { { "id", id } });
    }
    static void publish(const char *tag)
    {
        EventPublisher::instance().publish(MarkerEvent(QString::fromLatin1(tag)));
    }
    // Throws the type that `swallow` in the test below catches, so a case can end a transaction by
    // failure and still go on to the checks.
    [[noreturn]] static void fail() { throw std::runtime_error("iptal"); }

    QStringList legacyRows()
    {
        QStringList ids;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT id FROM customers WHERE id != '' ORDER BY id")))
            ids << json::text(row, "id");
        return ids;
    }
    QStringList secondRows()
    {
        QStringList ids;
        for (const Json &row :
             second.rawQuery(QStringLiteral("SELECT id FROM entries ORDER BY id")))
            ids << json::text(row, "id");
        return ids;
    }

    // Declared before `second`, because members are initialised in order and the gateway is built
    // from this database. Destruction runs the other way, so the gateway goes first.
    LocalDatabase secondFile { m_dir.filePath(QStringLiteral("second.db")), &openPlain };
    DbGatewayImpl second { secondFile };
};

TEST_F(TwoDatabasesTest, TransactionsOfTwoFilesNeverJoinOrHoldEachOthersEvents)
{
    // What to run, and what must be left afterwards: the ids in each file in sorted order, and the
    // tags in order of delivery.
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QStringList legacy;
        QStringList second;
        QStringList events;
    };
    const auto swallow = [](const std::function<void()> &body) {
        try {
            body();
        } catch (const std::runtime_error &) { }
    };
    const std::vector<Case> cases = {
        { "the second file's transaction inside a legacy one that fails",
          [&] {
              swallow([&] {
                  gateway.transaction([&] {
                      writeLegacy("l1");
                      // This commits when its own body ends, while the legacy transaction is still
                      // open. The later failure therefore removes "l1" and the "legacy" event but
                      // leaves "s1" and "second" in place.
                      second.transaction([&] {
                          EXPECT_TRUE(gateway.inTransaction());
                          EXPECT_TRUE(second.inTransaction());
                          writeSecond("s1");
                          // Both files have a transaction open here. The event goes with the
                          // innermost one, the second file's, as its delivery after the legacy
                          // rollback shows.
                          publish("second");
                      });
                      publish("legacy");
                      fail();
                  });
              });
          },
          {},
          { QStringLiteral("s1") },
          { QStringLiteral("second") } },
        { "a legacy write inside the second file's transaction that fails",
          [&] {
              swallow([&] {
                  second.transaction([&] {
                      writeSecond("s1");
                      EXPECT_FALSE(gateway.inTransaction())
                              << "the second file's transaction is not the legacy file's";
                      writeLegacy("l1"); // commits by itself, as any write outside a transaction
                      // The legacy write above has already ended, so this event belongs to the
                      // second file's transaction and is lost with it, while "l1" stays.
                      publish("second");
                      fail();
                  });
              });
          },
          { QStringLiteral("l1") },
          {},
          {} },
        { "a nested legacy body run from inside the second file's transaction",
          [&] {
              gateway.transaction([&] {
                  writeLegacy("l1");
                  swallow([&] {
                      second.transaction([&] {
                          writeSecond("s1");
                          // Joins the legacy transaction opened two levels up, past the second
                          // file's one in between. "l2" and its event therefore depend on the
                          // outer legacy commit, not on the failure that follows.
                          gateway.transaction([&] {
                              writeLegacy("l2");
                              publish("legacy-nested");
                          });
                          fail(); // rolls back the second file only
                      });
                  });
                  swallow([&] {
                      gateway.transaction([&] {
                          // The second file's earlier transaction has ended by now, so this is a
                          // new outermost one for that file and commits at once.
                          second.transaction([&] { writeSecond("s2"); });
                          writeLegacy("l3");
                          fail(); // undoes l3, never the second file's committed s2
                      });
                  });
              });
          },
          { QStringLiteral("l1"), QStringLiteral("l2") },
          { QStringLiteral("s2") },
          { QStringLiteral("legacy-nested") } },
        { "interleaved commits deliver each file's events after its own commit",
          [&] {
              gateway.transaction([&] {
                  publish("legacy-1");
                  second.transaction([&] {
                      writeSecond("s1");
                      publish("second");
                  });
                  // The second file has committed: its event is out, the legacy one still held.
                  test::processEvents();
                  // Reads the list directly while the legacy transaction is still open, to prove
                  // when the event came and not just that it came. "legacy-1" was published
                  // earlier but is absent until its own file commits.
                  EXPECT_EQ(m_delivered, QStringList { QStringLiteral("second") });
                  writeLegacy("l1");
                  publish("legacy-2");
              });
          },
          { QStringLiteral("l1") },
          { QStringLiteral("s1") },
          { QStringLiteral("second"), QStringLiteral("legacy-1"), QStringLiteral("legacy-2") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share both files and the delivered list, so all three are emptied before each
        // run.
        gateway.execute(QStringLiteral("DELETE FROM customers WHERE id != ''"));
        second.execute(QStringLiteral("DELETE FROM entries"));
        // Called for its effect: it lets pending events arrive before the list is cleared.
        // Clearing first could leave a late event to be counted in the next case.
        delivered();
        m_delivered.clear();
        c.run();
        // Checked after the cases that fail as well, since a transaction left open would swallow
        // the next case's writes.
        EXPECT_FALSE(gateway.inTransaction());
        EXPECT_FALSE(second.inTransaction());
        EXPECT_EQ(legacyRows(), c.legacy);
        EXPECT_EQ(secondRows(), c.second);
        EXPECT_EQ(delivered(), c.events);
    }
}

} // namespace
} // namespace korvane
