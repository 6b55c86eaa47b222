#pragma once

// The one definition of the Core Next schema (version 7): the creation batch of a new file and
// the upgrade steps that bring a file of versions 1 to 6 to it.

#include <QString>
#include <QStringList>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

class CoreSchemaDefinitions
{
public:
    static constexpr int kVersion = 7;

    // The 24 table statements (users, categories, products, customers, sales, then the others),
    // every one "CREATE TABLE IF NOT EXISTS".
    static const QStringList &tableStatements();
    // The 42 index statements, every one "CREATE INDEX IF NOT EXISTS".
    static const QStringList &indexStatements();
    // The whole batch on `db`, inside the caller's transaction; a file that has it stays as it is.
    static void createAll(SQLite::Database &db);

    // The indexes the sync's lookups of one record need beside the batch (a sale's lines by
    // product, a record's events, a customer's events by the payload's customer id), every one
    // "CREATE INDEX IF NOT EXISTS". They are not part of any version: a file of any version gets
    // them when it is opened for writing.
    static const QStringList &lookupIndexStatements();
    static void createLookupIndexes(SQLite::Database &db);
    // The condition "a sale or ledger event of the customer bound to ?" as a query over
    // sync_events (under the alias `alias`) must write it to use the index on the payload's
    // customer id, which holds those two kinds of event only.
    static QString customerEventCondition(const QString &alias);

    // Runs every step N with oldVersion < N <= newVersion, in order. A failing statement throws
    // SQLite's error; the caller's transaction undoes what ran.
    static void migrate(SQLite::Database &db, int oldVersion, int newVersion);

    static bool tableExists(SQLite::Database &db, const QString &table);
    // The column names of `table`, in order ("PRAGMA table_info").
    static QStringList columnNames(SQLite::Database &db, const QString &table);
    // Adds `definition` ("branch_id TEXT") unless the table is missing or has the column.
    static void safeAddColumn(SQLite::Database &db, const QString &table, const QString &definition);
    // Creates the index when the table exists.
    static void safeCreateIndex(SQLite::Database &db,
                                const QString &index,
                                const QString &table,
                                const QString &columns);
};

} // namespace korvane::core_next
