#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppExit;
class LocalDatabase;
class SystemShell;
struct SystemShellResult;
enum class SystemShellQuery;

struct SystemSpecCheckResult
{
    bool diskOk = true;
    bool memoryOk = true;
    QStringList errors;
};

// What the update dialog does around an update: checks that the machine can take it, copies the
// running executable and both databases aside first, and puts the executable back (and starts it)
// when the update fails.
class RollbackManager
{
public:
    // One database file the backup copies, and its open object when the program has one (its
    // writes are held while the copy is made).
    struct DatabaseSource
    {
        QString path;
        QString backupName;
        LocalDatabase *database = nullptr;
    };

    struct Options
    {
        // "update_backups" in the application-support folder.
        QString backupFolder;
        QString runningExecutable;
        QList<DatabaseSource> databases;
        std::shared_ptr<SystemShell> shell;
        std::shared_ptr<AppExit> exit;
        int queryTimeoutMs = 6000;
    };

    explicit RollbackManager(Options options);

    // Never fails: a query that cannot run leaves its check passed.
    QCoro::Task<SystemSpecCheckResult> verifyInstallationSpecs();

    // True when every copy was made. `cancelled` is asked at the start and after each copy.
    bool backupCurrentVersion(const std::function<bool()> &cancelled);

    // Puts the backed-up files back: the databases only when `installerRan` (before that moment
    // they hold nothing the update changed, only the sales made since the backup), and the
    // executable by a script that replaces it after this program has ended, which it then ends.
    // True when what was to be restored was restored.
    bool triggerRollback(bool installerRan);

    QString backupFolder() const { return m_options.backupFolder; }
    QString executableBackupPath() const;
    QString rollbackScriptPath() const;

private:
    QCoro::Task<std::optional<SystemShellResult>> runWithTimeout(SystemShellQuery query);
    // Whether the query's figure in bytes reaches `gibibytes`; true when it cannot be asked.
    QCoro::Task<bool> hasAtLeast(SystemShellQuery query, double gibibytes);

    Options m_options;
};

} // namespace korvane
