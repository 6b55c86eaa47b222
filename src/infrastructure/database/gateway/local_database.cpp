/*
 * Keeps one SQLite connection to a file: opens it on demand, drops it when it stops answering, and
 * tells lock errors, which are worth another run, from the rest. The gateway works through
 * openConnection(); when a statement fails it asks dropIfBroken(), and a dropped connection is
 * opened anew by the stored opener on the next call. Cached statements and the rewrite watch hang
 * on that connection, so they are let go before it is. LegacyDatabase supplies openers that verify
 * and repair the file before its connection is handed out.
 */
#include "infrastructure/database/gateway/local_database.h"

#include "config/turkish_normalization.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/read_connection_pool.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/database/schema/schema_invariants.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>
#include <QThread>

#include <utility>

namespace korvane {
namespace {

constexpr size_t kStatementCacheLimit = 256;

bool isLockCode(int code)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY. Comparing the full code would miss such variants.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Only for errors that carry no SQLite code: what they say is all there is to go by.
bool textSaysLocked(const char *what)
{
    const QString text = QString::fromUtf8(what).toLower();
    return text.contains(QLatin1String("database is locked"))
            || text.contains(QLatin1String("sqlite_busy"));
}

} // namespace

StatementCache::StatementCache() = default;
StatementCache::~StatementCache() = default;

// The reference is valid until the cache is next cleared, which a later acquire() may do, so don't
// hold it across calls. A cached statement comes back as its last user left it; nothing here
// resets it or its bindings.
SQLite::Statement &StatementCache::acquire(SQLite::Database &db, const std::string &sql)
{
    // Compares addresses only, and a new handle may land where a closed one was. The owner
    // therefore has to call clear() before it closes the connection.
    if (m_connection != db.getHandle()) {
        m_statements.clear();
        m_connection = db.getHandle();
    }
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    // Checked after the lookup, so a hit never empties a full cache. With 256 statements held, a
    // 257th distinct SQL text drops them all and leaves just the new one.
    if (m_statements.size() >= kStatementCacheLimit)
        m_statements.clear();
    auto statement = std::make_unique<SQLite::Statement>(db, sql);
    return *m_statements.emplace(sql, std::move(statement)).first->second;
}

void StatementCache::clear()
{
    m_statements.clear();
    m_connection = nullptr;
}

LocalDatabase::LocalDatabase(std::function<QString()> path, Opener opener)
    : m_path(std::move(path))
    , m_opener(std::move(opener))
{ }

LocalDatabase::LocalDatabase(const QString &path, Opener opener)
    : LocalDatabase([path] { return path; }, std::move(opener))
{ }

LocalDatabase::~LocalDatabase()
{
    closeReadPools();
    // Statements first: a statement may not outlive its connection.
    m_statements.clear();
    m_rewrites.forget();
    m_db.reset();
}

QString LocalDatabase::path() const
{
    return m_path();
}

// Needs a non-null m_db. A dropped connection isn't replaced here; the caller does that through
// open().
bool LocalDatabase::dropIfUnanswering()
{
    try {
        m_db->exec("SELECT 1");
        return false;
    } catch (const std::exception &e) {
        qCWarning(lcDatabase).noquote() << "⚠️ Stale or closed connection detected ("
                        + QString::fromUtf8(e.what()) + "). Reopening...";
        m_statements.clear();
        m_rewrites.forget();
        m_db.reset();
        return true;
    }
}

bool LocalDatabase::dropIfBroken(const std::exception_ptr &error)
{
    // During an opening the connection belongs to the opener, so a failure there must not set off
    // a drop.
    if (!m_db || m_opening)
        return false;
    // The two empty handlers let SQLite's errors fall through to the probe below; anything else
    // returns early.
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException &) {
    } catch (const SQLite::Exception &) {
    } catch (...) {
        return false;
    }
    return dropIfUnanswering();
}

SQLite::Database &LocalDatabase::getDatabase()
{
    return open(nullptr);
}

SQLite::Database &LocalDatabase::reopenCheckedFile(const CheckedFile &justChecked)
{
    return open(&justChecked);
}

// A cached connection that still answers is returned as it is, and `justChecked` then has no
// effect. It also goes unused when no checked opener is set.
SQLite::Database &LocalDatabase::open(const CheckedFile *justChecked)
{
    m_closed = false;
    if (m_db && !dropIfUnanswering())
        return *m_db;
    // Stops an opener that calls back into this object from starting a second opening inside the
    // first.
    if (m_opening)
        throw StateError(QStringLiteral("Veritabanı açılırken yeniden açılmak istendi."));
    m_opening = true;
    closeReadPools();
    try {
        Opening opened = justChecked && m_checkedOpener
                ? m_checkedOpener(path(), m_busyTimeoutMs, *justChecked)
                : m_opener(path(), m_busyTimeoutMs);
        m_db = std::move(opened.db);
        // Overwritten only when there is something to report, so a recovery nobody has taken yet
        // survives a later clean opening.
        if (opened.recovery)
            m_lastRecovery = std::move(opened.recovery);
        m_openingIntegrityPassed = opened.integrityPassed;
    } catch (...) {
        // Left set, the flag would make the next attempt throw StateError instead of trying the
        // file again.
        m_opening = false;
        m_db.reset();
        throw;
    }
    m_opening = false;
    return *m_db;
}

SQLite::Database &LocalDatabase::openConnection()
{
    // After close() no connection is cached, so this call reopens the file and clears the closed
    // flag. Callers that must respect a closed database check isClosed() first, as the gateway's
    // read() and write() do.
    return m_db ? *m_db : getDatabase();
}

void LocalDatabase::close()
{
    m_closed = true;
    reset();
    // reset() clears the flag, so it has to be set again afterwards, or the gateway would take the
    // database for open.
    m_closed = true;
}

void LocalDatabase::addReadPool(const std::shared_ptr<ReadConnectionPool> &pool)
{
    // Pools are held weakly and may die without notice; pruning here keeps the list from growing
    // with dead entries.
    std::erase_if(m_readPools, [](const auto &kept) { return kept.expired(); });
    m_readPools.push_back(pool);
}

void LocalDatabase::closeReadPools()
{
    for (const auto &kept : m_readPools) {
        if (const auto pool = kept.lock())
            pool->closeAll();
    }
}

void LocalDatabase::reset()
{
    m_closed = false;
    closeReadPools();
    // The connection is forgotten; its handle closes with it (nothing else may hold it).
    m_statements.clear();
    m_rewrites.forget();
    m_db.reset();
    // The result describes the connection just dropped. m_lastRecovery is kept, since it reports
    // what happened to the file.
    m_openingIntegrityPassed = false;
    m_opening = false;
}

std::optional<DatabaseRecovery> LocalDatabase::takeLastRecovery()
{
    return std::exchange(m_lastRecovery, std::nullopt);
}

bool LocalDatabase::takeOpeningIntegrityPassed()
{
    return std::exchange(m_openingIntegrityPassed, false);
}

void LocalDatabase::waitForWriteLock(const QString &operation) const
{
    if (m_cutoffLock && !m_cutoffLock->isIdle())
        m_cutoffLock->assertWritePermitted(operation);
    // isDatabaseLocked() counts this exception as a lock error, so a gateway write refused here
    // goes through the pauses of retryOnLock() before the caller sees it.
    if (m_backupWriteFlag)
        throw DatabaseLockedException(DatabaseLockedException::kBackupMessage);
}

void LocalDatabase::setCutoffLock(std::shared_ptr<CutoffMaintenanceLock> lock)
{
    m_cutoffLock = std::move(lock);
}

LocalDatabase::WorkerWrite::WorkerWrite(LocalDatabase &database)
    : m_database(database)
{
    ++m_database.m_workerWrites;
}

// The callbacks run inside this destructor, in the order they were added, so an exception escaping
// one would end the program.
LocalDatabase::WorkerWrite::~WorkerWrite()
{
    if (--m_database.m_workerWrites > 0)
        return;
    // Taken first: a waiter may start the next worker write.
    const std::vector<std::function<void()>> waiting
            = std::exchange(m_database.m_afterWorkerWrites, {});
    for (const std::function<void()> &then : waiting)
        then();
}

// With no worker write under way, `then` has already run when this returns.
void LocalDatabase::whenWorkerWritesEnd(std::function<void()> then)
{
    if (m_workerWrites == 0)
        then();
    else
        m_afterWorkerWrites.push_back(std::move(then));
}

void LocalDatabase::sleepMs(int ms) const
{
    if (m_sleeper)
        m_sleeper(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

// Typed errors are judged by type or code alone; the message text decides only for the remaining
// ones.
bool LocalDatabase::isDatabaseLocked(const std::exception &error)
{
    if (dynamic_cast<const DatabaseLockedException *>(&error))
        return true;
    if (const auto *sqlite = dynamic_cast<const SqliteException *>(&error))
        return isLockCode(sqlite->code());
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error))
        return isLockCode(sqlite->getErrorCode());
    return textSaysLocked(error.what());
}

bool LocalDatabase::isDatabaseLocked(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isDatabaseLocked(e);
    } catch (...) {
        return false;
    }
}

LegacyDatabase::LegacyDatabase(std::function<QString()> path,
                               std::shared_ptr<SchemaUpgrader> upgrader)
    : LocalDatabase(std::move(path), [upgrader](const QString &file, int busyTimeoutMs) {
        return openLegacy(file, busyTimeoutMs, upgrader);
    })
{
    // The base constructor takes just the plain opener, so the checked one is set here. Both
    // lambdas hold their own reference to the same upgrader.
    setCheckedOpener(
            [upgrader](const QString &file, int busyTimeoutMs, const CheckedFile &checked) {
                return openLegacy(file, busyTimeoutMs, upgrader, &checked);
            });
}

LegacyDatabase::LegacyDatabase(const QString &path, std::shared_ptr<SchemaUpgrader> upgrader)
    : LegacyDatabase(std::function<QString()>([path] { return path; }), std::move(upgrader))
{ }

LocalDatabase::Opening LegacyDatabase::openLegacy(const QString &path,
                                                  int busyTimeoutMs,
                                                  const std::shared_ptr<SchemaUpgrader> &upgrader,
                                                  const CheckedFile *justChecked)
{
    OpenedDatabase opened
            = DatabaseOpening::initializeDatabase(path, busyTimeoutMs, upgrader, justChecked);
    SQLite::Database &db = *opened.db;
    SchemaInvariants::verifyDatabaseSchemaInvariants(db);
    const TriggerRepair triggers = DatabaseTriggers::verifyAndRepairTriggers(db);
    // A failed trigger repair is logged and the opening carries on. An exception from any step
    // here instead reaches open(), which leaves no connection cached.
    if (triggers.outcome == TriggerRepairOutcome::Failed) {
        TelemetryService::instance().logError(
                ErrorInfo(QStringLiteral("TriggerRepairError"), triggers.error),
                currentStackTrace(),
                QStringLiteral("db_trigger_selfheal_failed"));
    }
    ProductSearchIndex::verifyAndRepair(db);
    OpeningRepairs::reconcileAllCustomerBalances(db);
    OpeningRepairs::standardizeCustomerNamesToTurkishUppercase(
            db,
            { &TurkishNormalization::toTurkishUpperCase, &TurkishNormalization::normalizeTurkish });
    return { std::move(opened.db), std::move(opened.recovery), opened.integrityPassed };
}

} // namespace korvane
