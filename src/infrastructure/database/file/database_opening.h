#pragma once

#include "infrastructure/database/file/checked_file.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

// What the opening did with the user's files, for the user to be told: a damaged database file
// it replaced, or the files of another database it found and kept out of this one's way. Nothing
// is ever deleted: each lies under the name given here.
struct DatabaseRecovery
{
    // Why the file could not be used; empty when it was not damaged.
    QString reason;
    // Where the damaged file (and its companions) now lie: its path plus ".corrupted_" and
    // milliseconds since 1970; empty when no file was damaged.
    QString damagedFile;
    // The checked safety copy now in its place; empty when a new database was created.
    QString restoredFrom;
    // Where a log ("-wal") found beside the file now lies, when it was written for the database
    // this workstation used before and not for the file now in place (a file copied over the old
    // one): it was not folded into the file. Its path plus ".foreign_" and milliseconds since
    // 1970, with its "-shm" under the same suffix.
    QString foreignLog;
    // Where a log found beside the file now lies, when it could not be shown to be the file's
    // own (a log copied in from another database or from an older copy of this one): it was not
    // folded into the file. Its path plus ".foreign_" and milliseconds since 1970, as above.
    QString strayLog;
    // Safety copies of that earlier database, moved to their names plus ".replaced_" and
    // milliseconds since 1970 rather than overwritten by copies of the file now in place.
    QStringList keptCopies;

    // The Turkish text the shell shows.
    QString message() const;
};

struct OpenedDatabase
{
    std::unique_ptr<SQLite::Database> db;
    std::optional<DatabaseRecovery> recovery;
    // The opening ran its full integrity check on `db` and it answered "ok".
    bool integrityPassed = false;
};

// Brings an older legacy file (schema version 1 to 61) to the current version. `upgrade` runs
// inside the opening's exclusive transaction with foreign keys off; whatever it throws rolls
// the whole transaction back. `committed` runs once that transaction has committed.
class SchemaUpgrader
{
public:
    virtual ~SchemaUpgrader() = default;
    virtual void upgrade(SQLite::Database &db, int oldVersion, int newVersion) = 0;
    virtual void committed() { }
};

// The first step of every opening of the legacy database: finds or creates the file, refuses a
// Core Next file or a newer schema, creates a new file or upgrades an older one, checks it, and
// only then keeps a safety copy of it.
//
// A file is replaced only when it is damaged (read, and not an SQLite file, or SQLite finds it
// malformed): it is moved aside, never deleted, and a safety copy that passes the same check
// takes its place (a new database when the file was not SQLite and no such copy exists). Every
// other failure — a file that cannot be opened or read, a busy file, a refused version, an
// upgrade that cannot complete, a full disk — leaves the file and its log byte for byte as they
// were and reaches the caller.
//
// Every file carries a random identity, and the preferences remember the one last opened at the
// path and the generation of the log last written there. A log left beside a file that carries
// another identity (a database copied over the old one), or one not of the recorded generation (a
// log copied in from another database or an older copy), is set aside instead of being replayed
// into it, and a safety copy of one database is never overwritten by a copy of another: it is
// moved aside. All are told in `recovery`.
class DatabaseOpening
{
public:
    // Fails with DatabaseFileUnreadableException, IncompatibleDatabaseSchemaException,
    // DatabaseUpgradeException, the damage (a
    // DatabaseIntegrityException or SQLite's error) when no sound copy can take the file's
    // place, or the SQLite or file error that stopped the opening. `upgrader` replaces the
    // program's own upgrade of older files (tests); `busyTimeoutMs` is SQLite's own wait for a
    // busy file on the connection it opens. `justChecked`: the file at `path` was checked in full
    // a moment ago; while it is still that file, the opening's own full check is not repeated.
    static OpenedDatabase initializeDatabase(const QString &path,
                                             int busyTimeoutMs,
                                             std::shared_ptr<SchemaUpgrader> upgrader = {},
                                             const CheckedFile *justChecked = nullptr);

    // Records the generation the log at `path` is in now, as the opening's own connection does
    // after each of its commits: called after a commit of another connection (a worker's own),
    // which may have begun a new one.
    static void recordLogGeneration(const QString &path);

    // A new file's schema, triggers and default rows.
    static void onCreate(SQLite::Database &db);
    // The settings row and the walk-in customer of a new database.
    static void insertDefaultData(SQLite::Database &db);
};

} // namespace korvane
