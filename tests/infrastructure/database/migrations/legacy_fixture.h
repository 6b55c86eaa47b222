#pragma once

// Older legacy database files for the upgrade tests, written by code: the schema of a new file
// minus everything the upgrade steps after the chosen version add (in the earlier forms those
// versions had), filled with a small shop's data that every step has something to do with.

#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace korvane {
class Preferences;
}

namespace korvane::test {

struct FixtureOptions
{
    // Leaves out the tables no step creates (ledger audit, cash drawer, telemetry, …): a file old
    // enough to predate them.
    bool omitUnmigratedTables = false;
    // Writes the sample rows; without them the file holds only the schema and its seeds.
    bool withData = true;
};

// Writes the file at `path` (which must not exist) with `PRAGMA user_version` = `version`, in WAL
// mode and closed, so that its bytes are settled.
void writeLegacyFixture(const QString &path, int version, const FixtureOptions &options = {});

// A new file at the current version, as the schema creates it.
void writeFreshDatabase(const QString &path);

// The preference store of a shop from before version 22: the nine options and the audit list.
void fillLegacyPreferences(Preferences &prefs);

// The tables, columns, indexes, triggers and views of a database.
struct SchemaSnapshot
{
    struct Column
    {
        std::string type;
        bool notNull = false;
    };
    // "table:name", "index:name", "trigger:name", "view:name" → stored SQL (empty for automatic
    // indexes and tables).
    std::map<std::string, std::string> objects;
    std::map<std::string, std::map<std::string, Column>> columns;
};

SchemaSnapshot describeSchema(SQLite::Database &db);

// The differences an upgraded file may have from a new one because the upgrade path itself
// creates them: the history table, ANALYZE's statistics, the indexes only the steps create, and
// money columns declared NUMERIC where a new file says REAL. Returns every other difference.
std::vector<std::string> unintendedDifferences(const SchemaSnapshot &upgraded,
                                               const SchemaSnapshot &fresh);

// The indexes only the upgrade steps create (a new file has none of them).
std::vector<std::string> upgradeOnlyIndexNames();

// Every row of every table (but the migration history) keyed by table and primary key, each
// value in a form where 12 and 12.0 compare equal.
using TableRows = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;
TableRows dumpRows(SQLite::Database &db);

// The values that were in `before` and are not the same in `after`, as "table[key].column"
// lines, leaving out the columns listed as "table.column" (or "table.*") and rows listed as
// "table[key]" in `rewritten`.
std::vector<std::string>
changedValues(const TableRows &before, const TableRows &after, const QStringList &rewritten);

// One query's rows as text (NULL as "<null>"), for short expectations.
std::vector<std::vector<std::string>> rowsOf(SQLite::Database &db, const std::string &sql);
std::string valueOf(SQLite::Database &db, const std::string &sql);

} // namespace korvane::test
