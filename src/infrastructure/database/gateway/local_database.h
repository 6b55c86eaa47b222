#pragma once

#include "domain/events/transaction_event_scope.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/gateway/row_rewrite_watch.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace korvane {

class CutoffMaintenanceLock;
class ReadConnectionPool;

// Prepared statements of one connection, reused across calls so a sale's few dozen statements
// are compiled once per run of the program. Cleared whenever its connection goes away.
class StatementCache
{
public:
    StatementCache();
    ~StatementCache();
    SQLite::Statement &acquire(SQLite::Database &db, const std::string &sql);
    void clear();

private:
    const void *m_connection = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
};

// The gateway's view of the transaction open on one file's connection.
struct TransactionState
{
    // 0: none open; 1: the outermost body runs; more: nested bodies inside savepoints.
    int depth = 0;
    int savepoints = 0;
    // SQLite ended the transaction by itself (OR ROLLBACK, a full disk, an I/O error) while a
    // body was running. Every later call of that body fails, and nothing of it commits.
    bool lost = false;
    // Writes sent outside the transaction, run once the outermost transaction has ended.
    std::vector<std::function<void()>> afterTransaction;
    // The events the open transaction holds until it commits; a fresh one per attempt.
    std::optional<TransactionEventScope> events;
};

// One SQLite file of the program and everything that belongs to it alone: the GUI thread's
// read-write connection (opened on first use by the opener it was made with), the gateway's
// transaction state, the prepared statements, the backup write flag and the handle of the
// cut-off maintenance lock. Two objects never share any of it, so a transaction open on one file
// is never seen, joined or rolled back by a gateway of the other.
//
// Everything runs on the GUI thread; nothing here is thread-safe. The object must outlive the
// gateways made over it.
class LocalDatabase
{
public:
    struct Opening
    {
        std::unique_ptr<SQLite::Database> db;
        std::optional<DatabaseRecovery> recovery;
        bool integrityPassed = false;
    };
    // Opens (creating or upgrading) the file at the path it is given, with the busy timeout.
    using Opener = std::function<Opening(const QString &path, int busyTimeoutMs)>;
    // The same, told that the file was just checked in full (see CheckedFile).
    using CheckedOpener = std::function<Opening(
            const QString &path, int busyTimeoutMs, const CheckedFile &justChecked)>;

    // How long SQLite itself waits for a busy file before it reports "database is locked", on
    // the GUI thread's connection. With the six runs of `retryOnLock` and their pauses the
    // counter waits at most about four seconds before the user reads the lock message.
    static constexpr int kBusyTimeoutMs = 500;

    LocalDatabase(std::function<QString()> path, Opener opener);
    LocalDatabase(const QString &path, Opener opener);
    virtual ~LocalDatabase();
    LocalDatabase(const LocalDatabase &) = delete;
    LocalDatabase &operator=(const LocalDatabase &) = delete;

    QString path() const;

    // The open connection, opening it when needed. A cached connection that no longer answers
    // "SELECT 1" is replaced by a new opening.
    SQLite::Database &getDatabase();
    // The cached connection without the liveness probe, opening one when none is cached. The
    // gateway's path: it probes only after a statement failed (dropIfBroken).
    SQLite::Database &openConnection();
    // After a statement on the cached connection failed with `error`: when that connection no
    // longer answers "SELECT 1", forgets it and returns true, so the caller may run its
    // statement once more on a new opening. An error that is not SQLite's own says nothing
    // about the connection and returns false without a probe.
    bool dropIfBroken(const std::exception_ptr &error);
    bool isManagedConnection(const SQLite::Database &db) const { return m_db.get() == &db; }

    // Opens the connection like getDatabase() on a file its caller has just checked in full and
    // put at this path: while it is still that file, the opening does not read it all again.
    // An opener that cannot be told so opens as getDatabase() does.
    SQLite::Database &reopenCheckedFile(const CheckedFile &justChecked);
    void setCheckedOpener(CheckedOpener opener) { m_checkedOpener = std::move(opener); }

    // Closes the connection; the gateway refuses writes and answers reads with nothing until
    // the next getDatabase().
    void close();
    // Read jobs' connections kept on this file: closed whenever this object's connection is
    // closed, forgotten or opened anew, so none holds a file that is replaced or upgraded.
    void addReadPool(const std::shared_ptr<ReadConnectionPool> &pool);
    // Forgets the connection without closing the object.
    void reset();
    bool isClosed() const { return m_closed; }

    // What the last opening did with a damaged file, once.
    std::optional<DatabaseRecovery> takeLastRecovery();
    // Whether the opening of the connection now open ran the full integrity check and it
    // passed; true once.
    bool takeOpeningIntegrityPassed();

    TransactionState &transaction() { return m_transaction; }
    const TransactionState &transaction() const { return m_transaction; }
    bool inTransaction() const { return m_transaction.depth > 0; }
    StatementCache &statements() { return m_statements; }
    // Where `table` stands on the connection now open (see RewriteMark).
    RewriteMark rewriteMark(const std::string &table)
    {
        return m_rewrites.mark(openConnection(), table);
    }

    // Throws CutoffMaintenanceActiveException while the cut-off lock is not idle, and
    // DatabaseLockedException ("Database is temporarily locked for backup") while the backup
    // write flag is held. A synchronous writer cannot wait for either: it is refused at once.
    void waitForWriteLock(const QString &operation
                          = QStringLiteral("DatabaseManager.waitForWriteLock")) const;
    // Held by the backup, the restore and the Core Next bootstrap while they copy this file.
    void setBackupWriteFlag(bool held) { m_backupWriteFlag = held; }
    bool backupWriteFlag() const { return m_backupWriteFlag; }
    // The process's one cut-off lock, handed to every file it guards.
    void setCutoffLock(std::shared_ptr<CutoffMaintenanceLock> lock);
    CutoffMaintenanceLock *cutoffLock() const { return m_cutoffLock.get(); }
    std::shared_ptr<CutoffMaintenanceLock> cutoffLockHandle() const { return m_cutoffLock; }

    // How many writes of this object's gateways are under way, counted from their asking (before
    // any wait for the file) to their end; nested calls inside a transaction are not counted
    // again. Shared, so a long transaction on a worker's own connection to the same file can
    // see that the counter's write waits for it and give way (TransactionGaveWayException).
    std::shared_ptr<const std::atomic<int>> writesUnderWay() const { return m_writesUnderWay; }

    // Counts one write under way while it lives.
    class WriteUnderWay
    {
    public:
        explicit WriteUnderWay(LocalDatabase &database)
            : m_count(*database.m_writesUnderWay)
        {
            m_count.fetch_add(1, std::memory_order_relaxed);
        }
        ~WriteUnderWay() { m_count.fetch_sub(1, std::memory_order_relaxed); }
        WriteUnderWay(const WriteUnderWay &) = delete;
        WriteUnderWay &operator=(const WriteUnderWay &) = delete;

    private:
        std::atomic<int> &m_count;
    };

    // A job writing this file on a worker's own connection, counted on the GUI thread from its
    // start to its end: a restore waits for every one to end before it moves the file, so none
    // writes into a file that is replaced under it.
    class WorkerWrite
    {
    public:
        explicit WorkerWrite(LocalDatabase &database);
        ~WorkerWrite();
        WorkerWrite(const WorkerWrite &) = delete;
        WorkerWrite &operator=(const WorkerWrite &) = delete;

    private:
        LocalDatabase &m_database;
    };
    bool workerWritesUnderWay() const { return m_workerWrites > 0; }
    // Calls `then` once no worker's write is under way: at once, or as the last one ends.
    void whenWorkerWritesEnd(std::function<void()> then);

    // How a lock retry waits; tests record the waits instead of sleeping.
    using Sleeper = std::function<void(int ms)>;
    void setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }
    void sleepMs(int ms) const;
    // Applies to the next opening.
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    // Runs `action`; on a lock error runs it again after 100, 150, 225, 338 and 507 ms (six
    // runs at most). Any other error, or the sixth lock error, reaches the caller unchanged.
    template<typename Action>
    auto retryOnLock(Action &&action) -> decltype(action());

    // Whether `error` says the file is busy or locked: SQLite's primary code BUSY or LOCKED,
    // or a foreign error whose text says so.
    static bool isDatabaseLocked(const std::exception &error);
    static bool isDatabaseLocked(const std::exception_ptr &error);

private:
    bool dropIfUnanswering();
    void closeReadPools();

    SQLite::Database &open(const CheckedFile *justChecked);

    std::function<QString()> m_path;
    Opener m_opener;
    CheckedOpener m_checkedOpener;
    std::unique_ptr<SQLite::Database> m_db;
    bool m_opening = false;
    bool m_closed = false;
    std::optional<DatabaseRecovery> m_lastRecovery;
    bool m_openingIntegrityPassed = false;
    TransactionState m_transaction;
    StatementCache m_statements;
    // After the connection, so it lets go of it before the connection closes.
    RowRewriteWatch m_rewrites;
    bool m_backupWriteFlag = false;
    std::shared_ptr<CutoffMaintenanceLock> m_cutoffLock;
    std::shared_ptr<std::atomic<int>> m_writesUnderWay = std::make_shared<std::atomic<int>>(0);
    int m_workerWrites = 0;
    std::vector<std::function<void()>> m_afterWorkerWrites;
    Sleeper m_sleeper;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    std::vector<std::weak_ptr<ReadConnectionPool>> m_readPools;
};

// The legacy database `korvane_pos.db`: opened by the full legacy procedure (create or upgrade,
// recovery of a damaged file, schema invariants, trigger and search-index repair, balance
// reconciliation and name standardisation).
class LegacyDatabase final : public LocalDatabase
{
public:
    explicit LegacyDatabase(std::function<QString()> path,
                            std::shared_ptr<SchemaUpgrader> upgrader = {});
    explicit LegacyDatabase(const QString &path, std::shared_ptr<SchemaUpgrader> upgrader = {});

    // The legacy opening with its repairs, as the program's own file gets it.
    static Opening openLegacy(const QString &path,
                              int busyTimeoutMs,
                              const std::shared_ptr<SchemaUpgrader> &upgrader = {},
                              const CheckedFile *justChecked = nullptr);
};

template<typename Action>
auto LocalDatabase::retryOnLock(Action &&action) -> decltype(action())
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
