#pragma once

// Internal to the migrations folder: what every upgrade step runs its statements through, and
// the step tables of the three version blocks.

#include "infrastructure/database/schema/schema_objects.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <span>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace korvane::migrations {

// One upgrade of one file: the connection and what the steps report on the way.
class MigrationRun
{
public:
    explicit MigrationRun(SQLite::Database &db)
        : m_db(db)
    { }

    SQLite::Database &db() { return m_db; }

    // Something the upgrade left undone or tolerated, for the caller to log.
    void warn(const QString &text) { m_warnings.append(text); }
    const QStringList &warnings() const { return m_warnings; }

private:
    SQLite::Database &m_db;
    QStringList m_warnings;
};

// A column as a step adds it: its name and its declaration ("TEXT NOT NULL DEFAULT ''").
struct ColumnDecl
{
    std::string_view name;
    std::string_view decl;
};

enum class Guard {
    Each, // every statement on its own: a tolerated error skips that statement only
    None, // any error aborts the upgrade
};

// The statements of one numbered step. Every statement runs under the guard its caller picks:
// unguarded (any error aborts the upgrade) or guarded (an error whose text names a column or
// table that is already there or not there is tolerated and the step goes on with its next
// statement; any other error aborts). A tolerated error never skips more than its own statement.
class MigrationStep
{
public:
    MigrationStep(MigrationRun &run, int number)
        : m_run(run)
        , m_number(number)
    { }

    int number() const { return m_number; }
    SQLite::Database &db() { return m_run.db(); }
    MigrationRun &run() { return m_run; }

    void unguarded(std::string_view sql);
    void guarded(std::string_view sql);

    // Runs code under the guard. Returns false when a tolerated error ended it.
    template<typename Body>
    bool guardedBody(Body &&body)
    {
        try {
            body();
            return true;
        } catch (const std::exception &error) {
            handleError(error);
            return false;
        }
    }

    // Adds the columns, in order, that the table lacks; one a file already has is passed over,
    // so a step runs on such a file without error. A missing table fails with SQLite's "no such
    // table", under the guard given.
    void addColumns(std::string_view table,
                    std::initializer_list<ColumnDecl> columns,
                    Guard guard = Guard::Each);

    // Creates a table or index of the current schema by its name, in its current form (IF NOT
    // EXISTS), for steps that bring an object in the shape a new file has it.
    void createUnguarded(std::string_view schemaObject);
    void create(std::string_view schemaObject);

private:
    void addColumn(std::string_view table, const ColumnDecl &column);

    // Writes the console line; returns when the error is tolerated, rethrows it otherwise. Only
    // to be called from inside a catch block.
    void handleError(const std::exception &error);

    MigrationRun &m_run;
    int m_number;
};

// A numbered step and how its history row is stamped.
struct LegacyStep
{
    enum class Stamp { Local, Utc };

    int number;
    void (*apply)(MigrationStep &);
    Stamp stamp = Stamp::Local;
};

// The three version blocks, each in ascending order.
std::span<const LegacyStep> stepsV2ToV30();
std::span<const LegacyStep> stepsV31ToV49();
std::span<const LegacyStep> stepsV50Plus();

// Runs the steps of a block that the versions call for, each ending with its history row.
void runSteps(MigrationRun &run, std::span<const LegacyStep> steps, int oldVersion, int newVersion);

// Whether a step runs for an upgrade from `oldVersion` to `newVersion`. Steps up to 46 do not
// look at the target version; later ones need the target to reach them.
bool stepApplies(int step, int oldVersion, int newVersion);

// The object of that name in one of the schema's table groups; throws std::logic_error when the
// group has none (a typo in a step).
const schema::SchemaObject &objectIn(std::span<const schema::SchemaObject> group,
                                     std::string_view name);

// A table's CREATE statement without the named columns: the earlier form of a table that later
// steps extend. Throws std::logic_error when a named column is not in the statement.
std::string withoutColumns(std::string_view createSql,
                           std::initializer_list<std::string_view> columns);

// A table's CREATE statement with the named money columns declared NUMERIC instead of REAL, as
// upgraded files have them. Throws std::logic_error when a named column is not a REAL column of
// the statement, so the form cannot drift unnoticed.
std::string withNumericMoney(std::string_view createSql,
                             std::initializer_list<std::string_view> columns);

// --- small helpers over the connection, shared by the steps -----------------------------------

// The column names of a table in their order; empty when there is no such table.
QStringList columnNames(SQLite::Database &db, std::string_view table);
bool hasColumn(SQLite::Database &db, std::string_view table, std::string_view column);
bool tableExists(SQLite::Database &db, std::string_view table);

// Binds a Json value (integer, real, text, bool as 1/0, null; anything else as its JSON text).
void bindJson(SQLite::Statement &statement, int index, const Json &value);
// INSERT OR IGNORE of one row whose keys are the columns. The table and the keys come from code.
void insertOrIgnore(SQLite::Database &db, std::string_view table, const Json &row);

// The current row of a statement as a Json object (integer, real, text, null; blobs as text).
Json rowObject(SQLite::Statement &statement);
// The first row of a query without parameters, or null when there is none.
Json firstRow(SQLite::Database &db, const std::string &sql);

// "Now" as the legacy rows store it: local ISO-8601 without a zone, or UTC ending in "Z".
std::string isoNowLocal();
std::string isoNowUtc();

std::string toStd(const QString &text);

} // namespace korvane::migrations
