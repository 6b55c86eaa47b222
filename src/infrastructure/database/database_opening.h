#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

// What the opening did with a damaged database file, for the user to be told. The damaged file
// is never deleted: it lies under `damagedFile`.
struct DatabaseRecovery
{
    // Why the file could not be used.
    QString reason;
    // Where the damaged file (and its companions) now lie: its path plus ".corrupted_" and
    // milliseconds since 1970.
    QString damagedFile;
    // The checked safety copy now in its place; empty when a new database was created.
    QString restoredFrom;

    // The Turkish text the shell shows.
    QString message() const;
};

struct OpenedDatabase
{
    std::unique_ptr<SQLite::Database> db;
    std::optional<DatabaseRecovery> recovery;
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
// A file is replaced only when it is damaged (not an SQLite file, or SQLite finds it malformed):
// it is moved aside, never deleted, and a safety copy that passes the same check takes its place
// (a new database when the file was not SQLite and no such copy exists). Every other failure — a
// busy file, an upgrade that cannot complete, a full disk — leaves the file as it was and reaches
// the caller.
class DatabaseOpening
{
public:
    // Whether the opening has just run its full integrity check on `db` and it answered "ok";
    // answered once: a second call, or one for another connection, answers false.
    static bool takeIntegrityPassed(const SQLite::Database &db);

    // Fails with IncompatibleDatabaseSchemaException, DatabaseUpgradeException, the damage (a
    // DatabaseIntegrityException or SQLite's error) when no sound copy can take the file's
    // place, or the SQLite or file error that stopped the opening.
    static OpenedDatabase initializeDatabase(const QString &path);

    // A new file's schema, triggers and default rows.
    static void onCreate(SQLite::Database &db);
    // The settings row and the walk-in customer of a new database.
    static void insertDefaultData(SQLite::Database &db);

    // The upgrade an older file gets; nullptr returns to the program's own.
    static void setUpgraderForTests(std::shared_ptr<SchemaUpgrader> upgrader);
};

} // namespace korvane
