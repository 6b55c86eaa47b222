/*
 * Holds the single connection to the legacy database and the process-wide state around it: the
 * closed flag, the backup flag, the cut-off lock and the busy timeout. getDatabase probes the
 * cached connection and, when there is none or it is dead, runs openAndSetupDatabase, which opens
 * the file and then repairs and normalises its contents. The gateway's route skips the probe and
 * calls dropIfBroken after a failed statement. Wherever the connection is dropped after use, the
 * statement cache is cleared first, because SQLite cannot fully close a connection that still has
 * prepared statements.
 */
#include "infrastructure/database/database_manager.h"

#include "config/turkish_normalization.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/database_exceptions.h"
#include "infrastructure/database/database_opening.h"
#include "infrastructure/database/database_storage_support.h"
#include "infrastructure/database/db_executor.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/database/sql_value.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/paths/app_paths.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>
#include <QDir>
#include <QThread>

namespace korvane {
namespace {

// Process-wide values: they belong to no manager object.
struct ProcessState
{
    bool closed = false;
    bool backupWriteFlag = false;
    std::shared_ptr<CutoffMaintenanceLock> cutoffLock;
    DatabaseManager::Sleeper sleeper;
    // Read when a connection is opened, so a change does not reach one that is already open.
    int busyTimeoutMs = DatabaseManager::kBusyTimeoutMs;
};

ProcessState &process()
{
    static ProcessState state;
    return state;
}

CustomerNameForms customerNameForms()
{
    return { &TurkishNormalization::toTurkishUpperCase, &TurkishNormalization::normalizeTurkish };
}

// Recognises a lock from the message, for errors whose type carries no usable code. The markers
// are lower case because the text is lowered first. 5 is SQLite's busy code and 261 one of its
// extended forms (5 + 256).
bool textSaysLocked(QString text)
{
    text = text.toLower();
    for (const char *marker : { "database is locked",
                                "sqlite_error: 5",
                                "sqlite_error: 261",
                                "code 5",
                                "code 261",
                                "sqlite_busy" }) {
        if (text.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

} // namespace

DatabaseManager &DatabaseManager::instance()
{
    static DatabaseManager manager;
    return manager;
}

DatabaseManager::DatabaseManager() = default;
DatabaseManager::~DatabaseManager() = default;

QString DatabaseManager::getDatabasesPath() const
{
    if (!m_pathOverride.isEmpty())
        return m_pathOverride;
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("databases"));
}

QString DatabaseManager::getLegacyDatabasePath() const
{
    return QDir(getDatabasesPath()).filePath(QStringLiteral("korvane_pos.db"));
}

QString DatabaseManager::getCoreNextDatabasePath() const
{
    return QDir(getDatabasesPath()).filePath(QStringLiteral("korvane_core_v2.db"));
}

// close() sets the closed flag and reset() clears it again, so the manager is ready to open in the
// new folder. The recovery note is dropped as well, because it describes a file in the old one.
void DatabaseManager::setDatabasesPathOverride(const QString &folder)
{
    close();
    reset();
    m_lastRecovery.reset();
    m_pathOverride = folder;
}

// Needs a cached connection: m_db is dereferenced without a check, so both callers test it first.
bool DatabaseManager::dropIfUnanswering()
{
    try {
        m_db->exec("SELECT 1");
        return false;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[DatabaseManager] ⚠️ Stale or closed connection detected ("
                        + QString::fromUtf8(e.what()) + "). Reopening...";
        StatementCache::clear();
        m_db.reset();
        return true;
    }
}

bool DatabaseManager::dropIfBroken(const std::exception_ptr &error)
{
    // With no connection, or during an opening, there is nothing cached to judge.
    if (!m_db || m_opening)
        return false;
    try {
        // Rethrowing is how the type inside an exception_ptr is examined. Both the translated and
        // the raw SQLite errors go on to the probe.
        std::rethrow_exception(error);
    } catch (const SqliteException &) {
    } catch (const SQLite::Exception &) {
    } catch (...) {
        return false;
    }
    return dropIfUnanswering();
}

SQLite::Database &DatabaseManager::getDatabase()
{
    // Asking for the database ends the closed state, so a call after close() opens the file again.
    process().closed = false;
    if (m_db && !dropIfUnanswering())
        return *m_db;
    // Code that runs during the opening and asks for the connection would otherwise start a second
    // opening inside the first, since m_db is still empty then.
    if (m_opening)
        throw StateError(QStringLiteral("Veritabanı açılırken yeniden açılmak istendi."));
    m_opening = true;
    try {
        m_db = openAndSetupDatabase();
    } catch (...) {
        // Without this, one failed opening would make each later attempt look like a nested one.
        m_opening = false;
        m_db.reset();
        throw;
    }
    m_opening = false;
    return *m_db;
}

SQLite::Database &DatabaseManager::openConnection()
{
    return m_db ? *m_db : getDatabase();
}

std::unique_ptr<SQLite::Database> DatabaseManager::openAndSetupDatabase()
{
    OpenedDatabase opened = DatabaseOpening::initializeDatabase(getLegacyDatabasePath());
    SQLite::Database &db = *opened.db;
    db.tryExec("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs()));
    // The invariants are checked before the repairs below, which work on the tables. A failed
    // trigger repair is reported to telemetry and does not stop the opening.
    DatabaseStorageSupport::verifyDatabaseSchemaInvariants(db);
    const TriggerRepair triggers = DatabaseTriggers::verifyAndRepairTriggers(db);
    if (triggers.outcome == TriggerRepairOutcome::Failed) {
        TelemetryService::instance().logError(
                ErrorInfo(QStringLiteral("TriggerRepairError"), triggers.error),
                currentStackTrace(),
                QStringLiteral("db_trigger_selfheal_failed"));
    }
    ProductSearchIndex::verifyAndRepair(db);
    DatabaseStorageSupport::reconcileAllCustomerBalances(db);
    DatabaseStorageSupport::standardizeCustomerNamesToTurkishUppercase(db, customerNameForms());
    // Assigned only when there was a recovery, so a note not yet taken survives a later,
    // uneventful opening.
    if (opened.recovery)
        m_lastRecovery = std::move(opened.recovery);
    // The result is matched by the connection's address. Moving the unique_ptr below does not
    // change that address.
    m_openingIntegrityPassed = DatabaseOpening::takeIntegrityPassed(db);
    return std::move(opened.db);
}

bool DatabaseManager::takeOpeningIntegrityPassed()
{
    return std::exchange(m_openingIntegrityPassed, false);
}

std::optional<DatabaseRecovery> DatabaseManager::takeLastRecovery()
{
    return std::exchange(m_lastRecovery, std::nullopt);
}

void DatabaseManager::resetDatabase()
{
    DatabaseStorageSupport::resetDatabase(*this);
}

std::unique_ptr<SQLite::Database> DatabaseManager::openDatabaseConnection(const QString &path)
{
    try {
        // Read-only without the create flag: a missing file is an error and is not created.
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY);
        db->tryExec("PRAGMA busy_timeout = 30000");
        // Opening is lazy in SQLite: make an unreadable file fail here, not at the first query.
        db->execAndGet("SELECT COUNT(*) FROM sqlite_master");
        return db;
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

// Unlike reset(), this leaves the closed flag set until the next getDatabase() or reset(). A
// pending recovery note is kept, so it can still be shown.
void DatabaseManager::close()
{
    process().closed = true;
    StatementCache::clear();
    m_db.reset();
    m_openingIntegrityPassed = false;
    m_opening = false;
}

void DatabaseManager::reset()
{
    process().closed = false;
    // The connection is forgotten; its handle closes with it (nothing else may hold it).
    StatementCache::clear();
    m_db.reset();
    m_openingIntegrityPassed = false;
    m_opening = false;
}

bool DatabaseManager::isClosed()
{
    return process().closed;
}

bool DatabaseManager::isDatabaseLocked(const std::exception &error)
{
    if (dynamic_cast<const DatabaseLockedException *>(&error))
        return true;
    return textSaysLocked(QString::fromUtf8(error.what()));
}

bool DatabaseManager::isDatabaseLocked(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &e) {
        // Codes 5 and 6 are SQLite's busy and locked. The code matters because the text for 6,
        // "database table is locked", does not contain the marker "database is locked".
        return e.getErrorCode() == 5 || e.getErrorCode() == 6
                || textSaysLocked(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        return isDatabaseLocked(e);
    } catch (...) {
        return false;
    }
}

void DatabaseManager::waitForWriteLock(const QString &operation)
{
    // The cut-off lock is asked before the backup flag, so its refusal is the one reported when
    // both are held. With no lock installed, the flag alone decides.
    CutoffMaintenanceLock *lock = installedCutoffLock();
    if (lock && !lock->isIdle())
        lock->assertWritePermitted(operation);
    if (process().backupWriteFlag)
        throw DatabaseLockedException(DatabaseLockedException::kBackupMessage);
}

void DatabaseManager::setBackupWriteFlag(bool held)
{
    process().backupWriteFlag = held;
}

bool DatabaseManager::backupWriteFlag()
{
    return process().backupWriteFlag;
}

void DatabaseManager::installCutoffLock(std::shared_ptr<CutoffMaintenanceLock> lock)
{
    process().cutoffLock = std::move(lock);
}

CutoffMaintenanceLock *DatabaseManager::installedCutoffLock()
{
    // The pointer is borrowed: the process state keeps ownership, and installing another lock may
    // destroy this one.
    return process().cutoffLock.get();
}

void DatabaseManager::setSleeperForTests(Sleeper sleeper)
{
    process().sleeper = std::move(sleeper);
}

void DatabaseManager::sleepMs(int ms)
{
    if (process().sleeper)
        process().sleeper(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

void DatabaseManager::setBusyTimeoutForTests(int ms)
{
    process().busyTimeoutMs = ms;
}

int DatabaseManager::busyTimeoutMs()
{
    return process().busyTimeoutMs;
}

} // namespace korvane
