#pragma once

#include <QString>
#include <QStringList>

namespace SQLite {
class Database;
}

namespace korvane {

// The files of one SQLite database on disk: the main file and SQLite's "-wal" and "-shm"
// companions, which belong to that file alone. Every operation here keeps the three together, so
// a log written for one file is never replayed into another.
//
// Failures throw DatabaseFileException naming the file.
class DatabaseFiles
{
public:
    static QString walPath(const QString &database);
    static QString shmPath(const QString &database);
    // The main file followed by its two companions.
    static QStringList withCompanions(const QString &database);

    // The safety copies beside a database: its name without extension followed by
    // "_safe_snapshot.db" and "_upgrade_backup.db".
    static QString safeSnapshotPath(const QString &database);
    static QString upgradeBackupPath(const QString &database);

    // Writes a consistent copy of the open database to `destination` with SQLite's online backup,
    // into a temporary file that then replaces `destination` at once: an existing copy stays
    // whole until the new one is complete. The copy is a single file; stale companions of
    // `destination` are removed.
    static void writeCopy(SQLite::Database &source, const QString &destination);

    // Puts `copy`, a finished single-file copy of a database, in place of `destination` at once,
    // as writeCopy does with its own; stale companions of `destination` are removed.
    static void adoptCopy(const QString &copy, const QString &destination);

    // Copies a closed database file and its "-wal" (when present) to `destination`, which must be
    // free of the three files. The "-shm" is never copied: SQLite rebuilds it from the log.
    static void copyClosed(const QString &source, const QString &destination);

    // Renames the file and its companions to `destination` (and its companions). What does not
    // exist is skipped; a `destination` file that exists is refused.
    static void move(const QString &source, const QString &destination);

    // The path followed by ".corrupted_" and the given milliseconds since 1970, or a later
    // millisecond when that name is taken.
    static QString asidePath(const QString &database, qint64 epochMs);
    // Moves the file and its companions to asidePath; returns the new path. Nothing is ever
    // deleted.
    static QString moveAside(const QString &database, qint64 epochMs);

    // The path followed by `marker` and the given milliseconds since 1970, or a later millisecond
    // when that name is taken.
    static QString asidePath(const QString &path, qint64 epochMs, const QString &marker);
    // Moves a log found beside `database` that was not written for it: its "-wal" and "-shm"
    // become the same names followed by ".foreign_" and one millisecond count, names SQLite
    // never takes for a companion of anything. The main file stays. Returns the log's new path,
    // or an empty text when there was no log. Nothing is deleted.
    static QString moveLogAside(const QString &database, qint64 epochMs);

    // Deletes the file and its companions that exist.
    static void remove(const QString &database);
    static void removeFile(const QString &path);
};

} // namespace korvane
