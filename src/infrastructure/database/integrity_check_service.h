#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

class DatabaseManager;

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

    explicit IntegrityCheckService(DatabaseManager &manager, Folders folders = Folders::standard());

    // Never throws: every failure becomes an issue.
    IntegrityReport runDiagnostics();

    // True when a backup took the damaged file's place and passed the integrity check. Never
    // throws.
    bool attemptDatabaseRepair();

private:
    void checkDatabase(IntegrityReport &report);
    void checkFileSystem(IntegrityReport &report) const;
    QString repairSource(const QString &database) const;

    DatabaseManager &m_manager;
    Folders m_folders;
};

} // namespace korvane
