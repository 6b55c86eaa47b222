/*
 * Copies the running executable and the databases into a backup folder before an update, and
 * brings them back from there when the update fails. Backup and rollback share no state in memory
 * beyond the options: they meet through file names built from the backup folder, so both sides
 * must derive the same paths. The machine checks are coroutines in which a query without an answer
 * counts as passed. Backup and rollback run synchronously and turn exceptions into a logged false.
 */
#include "infrastructure/update/rollback_manager.h"

#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/update/update_scripts.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/logging/log_categories.h"
#include "platform/shell/system_shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>

namespace korvane {
namespace {

constexpr double kBytesPerGiB = 1073741824.0;
// With the divisor above this is 322122547.2 bytes, so a reported 322122548 passes and 322122547
// fails.
constexpr double kMinimumFreeDiskGiB = 0.3;
// Compared with total memory, not free memory; a machine reporting 2000000000 bytes comes to about
// 1.86 and fails.
constexpr double kMinimumMemoryGiB = 2.0;

// Holds a database's backup write flag for a scope, so no write lands while it is copied.
class HeldBackupFlag
{
public:
    // Remembers the flag's earlier state before setting it, so that nested holders do not release
    // each other's hold. A null database makes the whole object a no-op.
    explicit HeldBackupFlag(LocalDatabase *database)
        : m_database(database)
        , m_wasHeld(database && database->backupWriteFlag())
    {
        if (m_database)
            m_database->setBackupWriteFlag(true);
    }
    // Runs on a throw from the copy as well, so a failed backup does not leave writes held.
    ~HeldBackupFlag()
    {
        if (m_database)
            m_database->setBackupWriteFlag(m_wasHeld);
    }
    // A copy would restore the flag a second time, possibly while another holder still relies on
    // it.
    HeldBackupFlag(const HeldBackupFlag &) = delete;
    HeldBackupFlag &operator=(const HeldBackupFlag &) = delete;

private:
    LocalDatabase *m_database;
    bool m_wasHeld;
};

// A consistent copy through SQLite's online backup: of the program's own connection when it has
// the file open, else of a connection opened for the copy.
void copyDatabaseConsistently(const RollbackManager::DatabaseSource &source,
                              const QString &destination)
{
    // Must be constructed before either branch, since both copies have to happen while the flag is
    // set.
    HeldBackupFlag held(source.database);
    if (source.database && !source.database->isClosed()) {
        DatabaseFiles::writeCopy(source.database->getDatabase(), destination);
        return;
    }
    const std::unique_ptr<SQLite::Database> connection
            = DatabaseManager::openDatabaseConnection(source.path);
    DatabaseFiles::writeCopy(*connection, destination);
}

// Deletes the database together with its companion files, because SQLite could apply a leftover
// journal or WAL to the restored file. Files that do not exist are skipped; one that cannot be
// deleted throws, which ends the rollback in triggerRollback's catch.
void removeDatabaseFiles(const QString &path)
{
    for (const QString &file : DatabaseFiles::withCompanions(path)) {
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw AppError(QStringLiteral("Silinemedi: ") + file);
    }
}

} // namespace

RollbackManager::RollbackManager(Options options)
    : m_options(std::move(options))
{ }

QString RollbackManager::executableBackupPath() const
{
    return QDir(m_options.backupFolder).filePath(QStringLiteral("korvane_running.exe.bak"));
}

QString RollbackManager::rollbackScriptPath() const
{
    return QDir(m_options.backupFolder).filePath(QStringLiteral("apply_rollback.sh"));
}

// Turns a SystemShellError into an empty result. Any other exception passes through to hasAtLeast,
// which catches it there.
QCoro::Task<std::optional<SystemShellResult>> RollbackManager::runWithTimeout(SystemShellQuery query)
{
    try {
        auto running = m_options.shell->run(query, m_options.queryTimeoutMs);
        // Awaited inside the try, because the task's exception is rethrown at the co_await;
        // returning the task itself would let it escape the handler.
        co_return co_await std::move(running);
    } catch (const SystemShellError &error) {
        if (error.kind() == SystemShellError::Kind::timedOut)
            qCInfo(lcUpdate).noquote()
                    << "[RollbackManager] System check timed out:" << error.message();
        else
            qCInfo(lcUpdate).noquote()
                    << "[RollbackManager] System check could not run:" << error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> RollbackManager::hasAtLeast(SystemShellQuery query, double gibibytes)
{
    try {
        auto running = runWithTimeout(query);
        const std::optional<SystemShellResult> answer = co_await std::move(running);
        // Only a figure the command printed after ending well can fail a check; one that is no
        // integer reads as 0, as the Windows query's caller does.
        if (!answer || answer->exitCode != 0)
            co_return true;
        // Output such as "abc" or an empty line leaves ok false and counts as 0 bytes, which fails
        // both minimums. That differs from a non-zero exit code, which passes.
        bool ok = false;
        const qint64 bytes = answer->standardOutput.trimmed().toLongLong(&ok);
        co_return double(ok ? bytes : 0) / kBytesPerGiB >= gibibytes;
    } catch (const std::exception &error) {
        qCInfo(lcUpdate).noquote() << "[RollbackManager] System check error:" << error.what();
    }
    co_return true;
}

// Asks one query after the other, each with its own timeout, so two unanswered queries take about
// 12 seconds at the default of 6000 ms. A failed disk check does not skip the memory check, so
// both messages can appear together.
QCoro::Task<SystemSpecCheckResult> RollbackManager::verifyInstallationSpecs()
{
    SystemSpecCheckResult result;
    auto disk = hasAtLeast(SystemShellQuery::freeDiskBytes, kMinimumFreeDiskGiB);
    result.diskOk = co_await std::move(disk);
    if (!result.diskOk)
        result.errors.append(QStringLiteral("Yetersiz disk alanı. En az 300MB boş alan gereklidir."));
    auto memory = hasAtLeast(SystemShellQuery::totalMemoryBytes, kMinimumMemoryGiB);
    result.memoryOk = co_await std::move(memory);
    if (!result.memoryOk)
        result.errors.append(QStringLiteral("Yetersiz RAM kapasitesi. En az 2GB RAM gereklidir."));
    co_return result;
}

// Cancellation and failure both answer false; only a failure logs a warning. Copies made before
// either one stay in the backup folder.
bool RollbackManager::backupCurrentVersion(const std::function<bool()> &cancelled)
{
    try {
        if (cancelled())
            return false;
        if (!QDir().mkpath(m_options.backupFolder))
            throw AppError(QStringLiteral("Yedek klasörü oluşturulamadı: ")
                           + m_options.backupFolder);
        if (QFileInfo::exists(m_options.runningExecutable)) {
            const QString target = executableBackupPath();
            // QFile::copy refuses to overwrite, so the backup of an earlier update has to go
            // first.
            QFile::remove(target);
            if (!QFile::copy(m_options.runningExecutable, target))
                throw AppError(QStringLiteral("Kopyalanamadı: ") + m_options.runningExecutable);
        }
        if (cancelled())
            return false;
        for (const DatabaseSource &source : m_options.databases) {
            // A database file that does not exist yet is skipped and does not make the backup
            // fail.
            if (QFileInfo::exists(source.path))
                copyDatabaseConsistently(source,
                                         QDir(m_options.backupFolder).filePath(source.backupName));
            // Also asked after the last database, so a late cancellation still turns a finished
            // set of copies into false.
            if (cancelled())
                return false;
        }
        qCInfo(lcUpdate) << "[RollbackManager] Current version backup completed successfully.";
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcUpdate).noquote() << "[RollbackManager] Version backup failed:" << error.what();
    }
    return false;
}

// Restores the databases first and the executable last, because starting the script is followed by
// the program's exit. An exception on the way skips the script and the exit, so the program keeps
// running and the caller gets false.
bool RollbackManager::triggerRollback(bool installerRan)
{
    try {
        if (!QFileInfo(m_options.backupFolder).isDir())
            return false;
        if (installerRan) {
            for (const DatabaseSource &source : m_options.databases) {
                const QString backup = QDir(m_options.backupFolder).filePath(source.backupName);
                // A source without a backup keeps its current file; deleting it first would leave
                // nothing to put back.
                if (!QFileInfo::exists(backup))
                    continue;
                // Closed before its files are deleted, so the open connection does not go on
                // working with the removed file.
                if (source.database)
                    source.database->close();
                // Needed before the copy as well, since QFile::copy fails when the destination
                // exists.
                removeDatabaseFiles(source.path);
                if (!QFile::copy(backup, source.path))
                    throw AppError(QStringLiteral("Geri yüklenemedi: ") + source.path);
            }
        }
        const QString executableBackup = executableBackupPath();
        // When either file is missing, no script is started and the program does not exit; the
        // answer is still true.
        if (QFileInfo::exists(executableBackup) && QFileInfo::exists(m_options.runningExecutable)) {
            if (const auto failure = writeUpdateScript(rollbackScriptPath(), posixRollbackScript()))
                throw AppError(QStringLiteral("Geri alma betiği yazılamadı: ") + *failure);
            if (!m_options.shell->startDetached(
                        QStringLiteral("/bin/sh"),
                        { rollbackScriptPath(), executableBackup, m_options.runningExecutable }))
                throw AppError(QStringLiteral("Geri alma betiği başlatılamadı."));
            // Comes only after the script has started, because the script does the replacing once
            // this program is gone.
            m_options.exit->exit(0, 0);
            return true;
        }
        qCInfo(lcUpdate) << "[RollbackManager] Automated rollback restore completed successfully.";
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcUpdate).noquote() << "[RollbackManager] Rollback attempt failed:" << error.what();
    }
    return false;
}

} // namespace korvane
