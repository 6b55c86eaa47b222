#pragma once

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

class LocalDatabase;

// What the start-up diagnostics found.
struct IntegrityReport
{
    // The database could be opened and read, and SQLite's integrity check answered "ok".
    bool databasePass = false;
    // The application-support and temporary folders exist.
    bool fileSystemPass = false;
    // Findings in the order they were made; there may be some while both flags are true.
    QStringList issues;

    bool isAllPass() const { return databasePass && fileSystemPass; }
};

// The start-up diagnostics of the legacy database and the working folders, and the repair the
// shell asks for when they do not pass.
//
// The repair puts a backup in place only when SQLite itself finds the database file damaged (or
// the file is gone): a missing folder, a time-out, a busy file or a refused write never replace a
// sound database with an older copy. The damaged file is never deleted, and its "-wal" and "-shm"
// files go with it, so a stale log is never replayed into the restored copy.
//
// Putting a backup in place loses everything written since the backup, so the repair first asks
// the user through the confirmation hook; without a hook, or without a yes, nothing is replaced.
class IntegrityCheckService
{
public:
    struct Folders
    {
        QString applicationSupport;
        QString temporary;
        // Where the backup service writes its "korvane_pos_backup_*.db" files.
        QString backups;

        // The program's standard folders ("KorvaneBackups" in the documents folder).
        static Folders standard();
    };

    // What a repair would do, for the user to decide on.
    struct RepairProposal
    {
        // The damaged database file and why it cannot be used.
        QString database;
        QString damage;
        // The sound backup that would take its place, and when it was written.
        QString backup;
        QDateTime backupTime;
    };

    // Answers true only when the user agreed to the proposal. A failure counts as no.
    using RepairConfirmation = std::function<QCoro::Task<bool>(RepairProposal)>;

    explicit IntegrityCheckService(LocalDatabase &manager, Folders folders = Folders::standard());

    // Never throws: every failure becomes an issue.
    IntegrityReport runDiagnostics();

    // Installs the question the repair asks before it replaces the database; none: refuse.
    void setRepairConfirmation(RepairConfirmation confirmation);

    // True when the user agreed and a backup took the damaged file's place and passed the
    // integrity check. Never throws. The service must outlive the task.
    QCoro::Task<bool> attemptDatabaseRepair();

private:
    std::optional<RepairProposal> proposeRepair() const;
    bool restoreBackup(const QString &database, const QString &source);
    void checkDatabase(IntegrityReport &report);
    void checkFileSystem(IntegrityReport &report) const;
    QString repairSource(const QString &database) const;

    LocalDatabase &m_manager;
    Folders m_folders;
    RepairConfirmation m_confirmation;
};

} // namespace korvane
