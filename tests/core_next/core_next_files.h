#pragma once

// Core Next files for tests: the schema listing, a dump of every row, and files of the older
// schema versions, each made as the current schema minus what the later upgrade steps add.

#include <QString>

namespace SQLite {
class Database;
}

namespace korvane::test {

// Every table with its columns (type, NOT NULL, default, primary key) and foreign keys, and
// every index with its columns, one line each, sorted. With `columnsByName` a table's columns
// are listed by name instead of in their stored order: ALTER TABLE appends a column at the
// end, so an upgraded file holds the same columns as a new one in another order.
QString coreNextSchemaListing(SQLite::Database &db, bool columnsByName = false);

// Every row of every table, tables by name and rows in rowid order, as text.
QString coreNextDump(SQLite::Database &db);

// Writes a Core Next file of `version` (1 to 6) at `path`, its user_version stamped, with no
// rows. Version 3 and below hold the older ledger table: no primary key and no reference,
// balance or description columns.
void writeCoreNextFileOfVersion(const QString &path, int version);

// The tables and indexes of a file, counted.
int coreNextTableCount(SQLite::Database &db);
int coreNextIndexCount(SQLite::Database &db);

} // namespace korvane::test
