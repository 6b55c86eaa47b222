/*
 * These tests pin down the legacy database object and the pieces around it: which errors count as
 * a lock, how retries wait, how one connection is opened, closed and reset, and when writes are
 * refused. The fixture supplies a fresh database per test, a gateway over it, and a sleeper that
 * records waits in m_waits, so backoff is checked without sleeping. Cut-off locks are built from
 * small storage stubs that return a chosen phase, then installed on whichever database the code
 * under test consults. Coroutine tests start a task, then pump events until a flag set at its end
 * turns true.
 */
#include "database_fixture.h"

#include "infrastructure/audit/audit_logger.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "infrastructure/support/async_lock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoro/QCoroTimer>
#include <QScopeGuard>
#include <QTimer>

namespace korvane {
namespace {

using DatabaseManagerTest = test::LegacyDatabaseTest;

// SQLite's errors are told by their primary code, never by the digits of their text: extended
// codes such as 516 or 5130 contain a "5" but say nothing about a lock.
TEST(DatabaseLockClassification, SqliteErrorsByPrimaryCodeForeignErrorsByText)
{
    struct Coded
    {
        int code;
        int extended;
        bool locked;
    };
    const Coded coded[] = {
        { 5, 5, true }, // SQLITE_BUSY
        { 5, 261, true }, // BUSY_RECOVERY
        { 5, 517, true }, // BUSY_SNAPSHOT
        { 6, 6, true }, // SQLITE_LOCKED
        { 6, 262, true }, // LOCKED_SHAREDCACHE
        { 4, 516, false }, // ABORT_ROLLBACK
        { 8, 520, false }, // READONLY_RECOVERY
        { 10, 522, false }, // IOERR_SHORT_READ
        { 11, 523, false }, // CORRUPT_VTAB
        { 14, 526, false }, // CANTOPEN_ISDIR
        { 19, 531, false }, // CONSTRAINT_COMMITHOOK
        { 10, 5130, false }, // IOERR_READ family
        { 13, 13, false }, // SQLITE_FULL
    };
    for (const Coded &c : coded) {
        // Both numbers go into the text, so the row 4/516 carries a 5 in its message yet must come
        // out as not locked. SQLite keeps the primary code in the low byte of the extended one:
        // 517 is 2 * 256 + 5, a busy error, while 5130 is 20 * 256 + 10, an I/O error.
        const QString message = QStringLiteral("some failure (code %1, extended code %2)")
                                        .arg(c.code)
                                        .arg(c.extended);
        EXPECT_EQ(LocalDatabase::isDatabaseLocked(SqliteException(message, c.code, c.extended)),
                  c.locked)
                << message;
    }

    // An error of another type has no code to ask, so its wording decides, in either letter case.
    // A bare "code 261" is not enough here, although the same number in an SqliteException means
    // busy.
    const std::vector<std::pair<const char *, bool>> foreign = {
        { "database is locked", true },
        { "DATABASE IS LOCKED", true },
        { "SqliteException: SQLITE_BUSY", true },
        { "some error (code 261)", false },
        { "disk I/O error (code 10, extended code 522)", false },
        { "UNIQUE constraint failed: customers.id", false },
    };
    for (const auto &[text, locked] : foreign)
        EXPECT_EQ(LocalDatabase::isDatabaseLocked(std::runtime_error(text)), locked) << text;
    EXPECT_TRUE(LocalDatabase::isDatabaseLocked(DatabaseLockedException()));
}

TEST_F(DatabaseManagerTest, RetryRunsANonLockErrorOnceAndReturnsALateSuccess)
{
    int runs = 0;
    // The return type is spelled out because the body only throws and would otherwise be deduced
    // as void.
    EXPECT_THROW(database.retryOnLock([&]() -> int {
                     ++runs;
                     throw std::runtime_error("disk I/O error");
                 }),
                 std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(m_waits.empty());

    runs = 0;
    const int value = database.retryOnLock([&] {
        // Runs 1 and 2 throw and run 3 returns 42, so there are exactly two waits between them:
        // 100 ms, then 150 ms.
        if (++runs < 3)
            throw DatabaseLockedException();
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(m_waits, (std::vector<int> { 100, 150 }));
}

TEST_F(DatabaseManagerTest, ClosedFlagAndReopening)
{
    EXPECT_FALSE(database.isClosed()) << "false before the first opening";
    SQLite::Database &first = database.getDatabase();
    EXPECT_EQ(&first, &database.getDatabase()) << "one connection per process";
    database.close();
    EXPECT_TRUE(database.isClosed());
    database.close(); // nothing open: only the flag
    EXPECT_TRUE(database.isClosed());
    database.getDatabase();
    EXPECT_FALSE(database.isClosed());
    database.close();
    // Resetting clears the flag without opening anything, so isClosed() tells of an explicit
    // close, not of a missing connection.
    database.reset();
    EXPECT_FALSE(database.isClosed());
}

TEST_F(DatabaseManagerTest, NewerSchemaIsRefusedAndNothingStaysCached)
{
    {
        QDir().mkpath(m_dir.path());
        SQLite::Database db(database.path().toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // One above 63, the highest schema version the program accepts. The enclosing block closes
        // this connection before the program tries the file.
        db.exec("PRAGMA user_version = 64");
    }
    EXPECT_THROW(database.getDatabase(), IncompatibleDatabaseSchemaException);
    EXPECT_THROW(database.getDatabase(), IncompatibleDatabaseSchemaException)
            << "the next call tries the whole opening again";
}

TEST_F(DatabaseManagerTest, ReadOnlyConnectionToAnotherFile)
{
    const QString path = m_dir.filePath(QStringLiteral("products.sqlite"));
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The table has to exist, or the insert below would fail for want of it and prove nothing
        // about the connection being read-only.
        db.exec("CREATE TABLE t (x)");
    }
    auto db = DatabaseManager::openDatabaseConnection(path);
    EXPECT_THROW(db->exec("INSERT INTO t VALUES (1)"), std::exception);
    EXPECT_THROW(DatabaseManager::openDatabaseConnection(m_dir.filePath(QStringLiteral("none.db"))),
                 SqliteException);
}

TEST_F(DatabaseManagerTest, CutoffPermissionFunctions)
{
    EXPECT_TRUE(isCutoffMaintenanceWritePermitted());
    EXPECT_EQ(currentCutoffMaintenanceState().phase, CutoffMaintenancePhase::idle);
    // Passes by not throwing: with no lock installed, any operation name is let through.
    assertCutoffMaintenanceWritePermitted(QStringLiteral("anything"));

    struct Draining : IMaintenancePersistenceStorage
    {
        std::optional<CutoffMaintenanceState> loadState() override
        {
            CutoffMaintenanceState s;
            s.phase = CutoffMaintenancePhase::draining;
            return s;
        }
    };
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Draining>());
    // The phase reaches the lock only through this call, which reads it from the storage stub.
    lock->initializeFromStorage();
    // The controllers ask the lock the program installed on its own database.
    LegacyDatabase &program = DatabaseManager::instance().database();
    program.setCutoffLock(lock);
    // The program's database is shared by the whole process and outlives this test. A lock left on
    // it would refuse writes in later tests, so it is removed even when FAIL() returns early.
    const auto uninstall = qScopeGuard([&] { program.setCutoffLock(nullptr); });
    EXPECT_FALSE(isCutoffMaintenanceWritePermitted());
    try {
        assertCutoffMaintenanceWritePermitted(QStringLiteral("OrdersController.addOrder"));
        FAIL();
    } catch (const CutoffMaintenanceActiveException &e) {
        EXPECT_EQ(e.operation(), QStringLiteral("OrdersController.addOrder"));
    }
}

TEST_F(DatabaseManagerTest, ExecutorsOnAnotherConnectionLeaveNothingOpenWhenItCloses)
{
    const QString path = m_dir.filePath(QStringLiteral("other.db"));
    // The second round reopens the same file with its table and first row still there, hence IF
    // NOT EXISTS and an expected count of 1, then 2.
    for (int round = 0; round < 2; ++round) {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Declared after the connection, so it is destroyed first and can release its statements
        // while the connection is still open.
        TransactionExecutorImpl executor(other);
        executor.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x INTEGER)"));
        executor.rawInsert(QStringLiteral("INSERT INTO t VALUES (?)"), {round});
        EXPECT_EQ(executor.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM t"), {}).at(0)["n"],
                  round + 1);
        // Closing `other` here must find no statement of it still prepared.
    }
}

// Suspends the calling coroutine until the timer fires, without blocking the thread. The timer
// lives in the coroutine's frame, and an event loop has to run for it to resume.
QCoro::Task<void> waitMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

TEST(AsyncLock, RunsInCallOrderAndAFailureFailsOnlyItsCaller)
{
    AsyncLock lock;
    QStringList log;
    bool secondFailed = false;
    bool done = false;
    auto first = lock.run<int>([&]() -> QCoro::Task<int> {
        log << QString::fromLatin1("1-start");
        co_await waitMs(20);
        log << QString::fromLatin1("1-end");
        co_return 1;
    });
    auto second = lock.run<int>([&]() -> QCoro::Task<int> {
        log << QString::fromLatin1("2-start");
        co_await waitMs(5);
        // Thrown after a suspension, so the failure arrives while the third task is already queued
        // behind it.
        throw std::runtime_error("iki");
    });
    auto third = lock.run<int>([&]() -> QCoro::Task<int> {
        log << QString::fromLatin1("3-start");
        co_return 3;
    });
    auto collect = [&]() -> QCoro::Task<void> {
        EXPECT_EQ(co_await first, 1);
        // Uncaught, this exception would end collect() before the third result is checked, and
        // done would stay false.
        try {
            co_await second;
        } catch (const std::runtime_error &) {
            secondFailed = true;
        }
        EXPECT_EQ(co_await third, 3);
        done = true;
    };
    auto all = collect();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(secondFailed);
    // The first task waits 20 ms and the second only 5, so without queueing "2-start" would come
    // before "1-end".
    EXPECT_EQ(log,
              (QStringList { QString::fromLatin1("1-start"),
                             QString::fromLatin1("1-end"),
                             QString::fromLatin1("2-start"),
                             QString::fromLatin1("3-start") }));
}

TEST_F(DatabaseManagerTest, AuditLoggerWritesTheTransitionAndSwallowsARefusal)
{
    AuditLogger logger(std::make_shared<DbGatewayImpl>(database));
    bool done = false;
    Json metadata = Json::object();
    metadata["total"] = 12.5;
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object, which must outlive the suspended task.
    auto run = [&]() -> QCoro::Task<void> {
        co_await logger.logAction(QString::fromLatin1("addProduct"),
                                  QString::fromLatin1("productsAdded"),
                                  QString::fromLatin1("idle"),
                                  metadata);
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM audit_logs WHERE action = ?"),
                                       { "addProduct" });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["user_id"], "system");
    EXPECT_EQ(rows[0]["user_name"], "AuditLogger");
    // Compared as exact text, so the order of the keys and the compact spacing are part of what is
    // checked.
    EXPECT_EQ(rows[0]["details"],
              R"({"before":"idle","after":"productsAdded","metadata":{"total":12.5}})");

    struct Locked : IMaintenancePersistenceStorage
    {
        std::optional<CutoffMaintenanceState> loadState() override
        {
            CutoffMaintenanceState s;
            s.phase = CutoffMaintenancePhase::locked;
            return s;
        }
    };
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Locked>());
    lock->initializeFromStorage();
    // Installed on the test's own database, the one the logger writes through; it goes away with
    // the fixture, so no uninstall is needed.
    database.setCutoffLock(lock);
    // Still true from the first run; left so, the wait below would end at once.
    done = false;
    auto refused = [&]() -> QCoro::Task<void> {
        co_await logger.logAction(QString::fromLatin1("checkout"),
                                  QString::fromLatin1("paid"),
                                  QString::fromLatin1("productsAdded"),
                                  Json::object());
        // Reached only if logAction returns normally. An escaping refusal would skip it and the
        // wait would fail.
        done = true;
    };
    auto task2 = refused();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT * FROM audit_logs WHERE action = 'checkout'"))
                      .size(),
              0u);
}

} // namespace
} // namespace korvane
