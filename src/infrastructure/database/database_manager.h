#pragma once

#include <QString>

#include "infrastructure/database/database_opening.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

class CutoffMaintenanceLock;

// The one owner of the connection to the legacy database `korvane_pos.db`. It opens the file once
// per process, hands the same connection to every caller and offers the lock operations every
// writer uses: recognising a lock error, retrying on one, and asking the backup write flag and the
// cut-off maintenance lock whether writing may go on.
//
// Everything runs on the GUI thread; SQLite answers synchronously.
class DatabaseManager
{
public:
    static DatabaseManager &instance();

    // The folder "databases" in the application-support folder (or the folder set for tests).
    QString getDatabasesPath() const;
    QString getLegacyDatabasePath() const;
    QString getCoreNextDatabasePath() const;

    // Points the manager at another databases folder (tests, a second workstation on one
    // machine); an empty text returns to the default. Forgets the open connection.
    void setDatabasesPathOverride(const QString &folder);

    // The open legacy connection, opening (creating or upgrading) the file when needed. A cached
    // connection that no longer answers "SELECT 1" is replaced by a new opening.
    SQLite::Database &getDatabase();
    // The cached connection without the liveness probe, opening one when none is cached. The
    // gateway's path: it probes only after a statement failed (dropIfBroken), so a read or write
    // costs one statement, not two.
    SQLite::Database &openConnection();
    // After a statement on the cached connection failed with `error`: when that connection no
    // longer answers "SELECT 1", logs it, forgets it and returns true, and the caller may run its
    // statement once more on a new opening. An error that is not SQLite's own says nothing about
    // the connection and returns false without a probe.
    bool dropIfBroken(const std::exception_ptr &error);
    // Whether `db` is the connection this manager holds open.
    bool isManagedConnection(const SQLite::Database &db) const { return m_db.get() == &db; }

    // A new read-only connection to another SQLite file; the caller owns it.
    static std::unique_ptr<SQLite::Database> openDatabaseConnection(const QString &path);

    void close();
    void reset();
    static bool isClosed();

    // Closes the manager (it stays closed) and deletes the legacy database with its companions,
    // both safety copies and the copies a restore leaves. Files moved aside as damaged stay.
    void resetDatabase();

    // What the last opening did with a damaged file, once: the shell tells the user.
    std::optional<DatabaseRecovery> takeLastRecovery();
    // Whether the opening of the connection now open ran the full integrity check and it
    // passed; true once, false after the first call or once the connection has been closed.
    bool takeOpeningIntegrityPassed();

    // Whether `error` says the database is busy or locked.
    static bool isDatabaseLocked(const std::exception &error);
    static bool isDatabaseLocked(const std::exception_ptr &error);

    // Runs `action`; on a lock error runs it again after 100, 150, 225, 338 and 507 ms (six runs
    // at most). Any other error, or the sixth lock error, reaches the caller unchanged.
    template<typename Action>
    static auto retryOnLock(Action &&action) -> decltype(action());

    // Throws CutoffMaintenanceActiveException while the installed cut-off lock is not idle, and
    // DatabaseLockedException ("Database is temporarily locked for backup") while a backup holds
    // the database files. The program's data layer is synchronous on one thread, so a writer
    // cannot wait for the flag to clear: it is refused at once, and nothing is half written.
    static void waitForWriteLock(const QString &operation
                                 = QStringLiteral("DatabaseManager.waitForWriteLock"));

    // Held by the backup, the restore and the Core Next bootstrap while they copy files.
    static void setBackupWriteFlag(bool held);
    static bool backupWriteFlag();

    // The cut-off maintenance lock every write asks; installed once at start-up.
    static void installCutoffLock(std::shared_ptr<CutoffMaintenanceLock> lock);
    static CutoffMaintenanceLock *installedCutoffLock();

    // How a lock retry waits; tests record the waits instead of sleeping.
    using Sleeper = std::function<void(int ms)>;
    static void setSleeperForTests(Sleeper sleeper);
    static void sleepMs(int ms);

    // SQLite's own wait for a busy file before it reports "database is locked".
    static constexpr int kBusyTimeoutMs = 30000;
    static void setBusyTimeoutForTests(int ms);
    static int busyTimeoutMs();

private:
    DatabaseManager();
    ~DatabaseManager();
    std::unique_ptr<SQLite::Database> openAndSetupDatabase();
    bool dropIfUnanswering();

    QString m_pathOverride;
    std::unique_ptr<SQLite::Database> m_db;
    bool m_opening = false;
    std::optional<DatabaseRecovery> m_lastRecovery;
    // The open connection passed the opening's full integrity check and nothing has used that.
    bool m_openingIntegrityPassed = false;
};

template<typename Action>
auto DatabaseManager::retryOnLock(Action &&action) -> decltype(action())
{
    int delayMs = 100;
    int failures = 0;
    for (;;) {
        try {
            return action();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (++failures > 5 || !isDatabaseLocked(error))
                throw;
            sleepMs(delayMs);
            delayMs = std::clamp(static_cast<int>(std::round(delayMs * 1.5)), 100, 2000);
        }
    }
}

} // namespace korvane
