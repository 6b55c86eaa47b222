/*
 * Applies numbered upgrade steps to a SQLite database and supplies the helpers those steps build
 * their statements with. runSteps walks a block in its given order, hands each applicable step a
 * new MigrationStep over the shared MigrationRun, and writes the history row only after the step
 * returns, so a step that throws leaves no row and ends the loop. Inside a step, statements go
 * straight to the connection or through guardedBody, whose failures land in handleError: tolerated
 * ones become warnings in the run, the rest travel up. The free functions query the catalogue,
 * edit CREATE statements as text and carry rows between SQLite and Json.
 */
#include "infrastructure/database/migrations/migration_step.h"

#include "infrastructure/database/migrations/database_migrations.h"
#include "infrastructure/database/schema/schema_objects.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>

namespace korvane::migrations {

void MigrationStep::unguarded(std::string_view sql)
{
    db().exec(std::string(sql));
}

void MigrationStep::guarded(std::string_view sql)
{
    guardedBody([&] { unguarded(sql); });
}

void MigrationStep::addColumn(std::string_view table, const ColumnDecl &column)
{
    // A missing table yields no column names, so this check lets it through and it is ALTER TABLE
    // that raises the error.
    if (hasColumn(db(), table, column.name))
        return;
    unguarded("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column.name) + ' '
              + std::string(column.decl));
}

void MigrationStep::addColumns(std::string_view table,
                               std::initializer_list<ColumnDecl> columns,
                               Guard guard)
{
    for (const ColumnDecl &column : columns) {
        // With Guard::None the first failure leaves the loop and the remaining columns are not
        // tried; otherwise each column has its own guard and the loop goes on after a tolerated
        // error.
        if (guard == Guard::None)
            addColumn(table, column);
        else
            guardedBody([&] { addColumn(table, column); });
    }
}

void MigrationStep::createUnguarded(std::string_view schemaObject)
{
    schema::run(db(), schema::findObject(schemaObject));
}

void MigrationStep::create(std::string_view schemaObject)
{
    guardedBody([&] { createUnguarded(schemaObject); });
}

void MigrationStep::handleError(const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what());
    qCWarning(lcMigration).noquote()
            << QStringLiteral("Migration warning/error at version %1: %2").arg(m_number).arg(text);
    // The bare rethrow keeps the exception's original type and needs an exception in flight;
    // outside a catch block it would terminate the program. The log line above is written for
    // fatal errors too, the warning below only for tolerated ones.
    if (!DatabaseMigrations::isToleratedError(error.what()))
        throw;
    m_run.warn(QStringLiteral("step %1: %2").arg(m_number).arg(text));
}

bool stepApplies(int step, int oldVersion, int newVersion)
{
    if (oldVersion >= step)
        return false;
    // From version 40 to 45, step 46 still runs because the target is not consulted; from 40 to
    // 46, step 47 does not, since 46 < 47.
    return step <= 46 || newVersion >= step;
}

void runSteps(MigrationRun &run, std::span<const LegacyStep> steps, int oldVersion, int newVersion)
{
    for (const LegacyStep &step : steps) {
        if (!stepApplies(step.number, oldVersion, newVersion))
            continue;
        MigrationStep context(run, step.number);
        step.apply(context);

        SQLite::Statement history(
                run.db(),
                "INSERT INTO app_migration_history (version, migrated_at, status) "
                "VALUES (?, ?, 'success')");
        history.bind(1, step.number);
        history.bind(2, step.stamp == LegacyStep::Stamp::Utc ? isoNowUtc() : isoNowLocal());
        history.exec();
    }
}

QStringList columnNames(SQLite::Database &db, std::string_view table)
{
    // PRAGMA arguments cannot be bound; the table function form takes the name as a parameter.
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?, 'main') ORDER BY cid");
    query.bind(1, std::string(table));
    QStringList names;
    while (query.executeStep())
        names.append(QString::fromStdString(query.getColumn(0).getString()));
    return names;
}

bool hasColumn(SQLite::Database &db, std::string_view table, std::string_view column)
{
    return columnNames(db, table).contains(
            QString::fromUtf8(column.data(), qsizetype(column.size())));
}

bool tableExists(SQLite::Database &db, std::string_view table)
{
    // Looks at tables only, so a view or an index of that name does not count.
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, std::string(table));
    return query.executeStep();
}

void bindJson(SQLite::Statement &statement, int index, const Json &value)
{
    if (value.is_null())
        statement.bind(index);
    else if (value.is_boolean())
        statement.bind(index, value.get<bool>() ? 1 : 0);
    else if (value.is_number_integer())
        statement.bind(index, value.get<std::int64_t>());
    else if (value.is_number())
        statement.bind(index, value.get<double>());
    else if (value.is_string())
        statement.bind(index, value.get<std::string>());
    else
        statement.bind(index, json::dump(value));
}

// Builds the column list and the placeholders in one pass and binds in a second; both walk the
// same unchanged object, so the nth mark gets the nth column's value. The row needs at least one
// key, or the SQL is malformed. Besides duplicates, OR IGNORE also silently drops a row that
// breaks a NOT NULL or CHECK constraint.
void insertOrIgnore(SQLite::Database &db, std::string_view table, const Json &row)
{
    std::string columns;
    std::string marks;
    for (const auto &[key, value] : row.items()) {
        columns += (columns.empty() ? "" : ", ") + key;
        marks += marks.empty() ? "?" : ", ?";
    }
    SQLite::Statement insert(db,
                             "INSERT OR IGNORE INTO " + std::string(table) + " (" + columns
                                     + ") VALUES (" + marks + ")");
    int index = 1;
    for (const auto &[key, value] : row.items())
        bindJson(insert, index++, value);
    insert.exec();
}

// The reference points into the caller's group and lives only as long as that storage.
const schema::SchemaObject &objectIn(std::span<const schema::SchemaObject> group,
                                     std::string_view name)
{
    for (const schema::SchemaObject &object : group) {
        if (object.name == name)
            return object;
    }
    throw std::logic_error("no schema object " + std::string(name) + " in its group");
}

std::string withoutColumns(std::string_view createSql,
                           std::initializer_list<std::string_view> columns)
{
    // Column definitions stand one per line, indented, each but the last ending in a comma.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound is inclusive so that text ending in a newline keeps its empty last line and joins
    // back unchanged.
    while (start <= createSql.size()) {
        const std::size_t end = std::min(createSql.find('\n', start), createSql.size());
        lines.emplace_back(createSql.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string_view column : columns) {
        // The trailing space stops a name from matching a longer one that begins with it. A column
        // listed twice throws, because its line is already gone the second time.
        const std::string prefix = "  " + std::string(column) + ' ';
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.starts_with(prefix);
        });
        if (it == lines.end())
            throw std::logic_error("no column " + std::string(column) + " to leave out");
        lines.erase(it);
    }
    std::string sql;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // If "  a TEXT," and "  b TEXT" stand before ")" and b is left out, a loses its comma; if
        // a table constraint follows instead, the comma stays.
        std::string line = lines[i];
        // The column now last before the closing parenthesis loses its comma.
        if (i + 1 < lines.size() && lines[i + 1].starts_with(')') && line.ends_with(','))
            line.pop_back();
        sql += (i ? "\n" : "") + line;
    }
    return sql;
}

std::string withNumericMoney(std::string_view createSql,
                             std::initializer_list<std::string_view> columns)
{
    std::string sql(createSql);
    for (const std::string_view column : columns) {
        // Column definitions stand one per line, indented.
        const std::string real = "\n  " + std::string(column) + " REAL";
        const std::size_t at = sql.find(real);
        if (at == std::string::npos)
            throw std::logic_error("no REAL column " + std::string(column) + " to declare NUMERIC");
        sql.replace(at, real.size(), "\n  " + std::string(column) + " NUMERIC");
    }
    return sql;
}

Json rowObject(SQLite::Statement &statement)
{
    Json row = Json::object();
    for (int i = 0; i < statement.getColumnCount(); ++i) {
        const SQLite::Column column = statement.getColumn(i);
        // Result columns that share a name share a key, and the later one wins; queries with joins
        // need aliases to keep both.
        Json &value = row[column.getName()];
        if (column.isInteger())
            value = column.getInt64();
        else if (column.isFloat())
            value = column.getDouble();
        else if (column.isNull())
            value = nullptr;
        else
            value = column.getString();
    }
    return row;
}

// A row made up entirely of NULLs still comes back as an object, so a null result means no row at
// all.
Json firstRow(SQLite::Database &db, const std::string &sql)
{
    SQLite::Statement query(db, sql);
    if (!query.executeStep())
        return nullptr;
    return rowObject(query);
}

std::string isoNowLocal()
{
    return toStd(json::toIso8601(Clock::instance().now().toLocalTime()));
}

std::string isoNowUtc()
{
    return toStd(json::toIso8601(Clock::instance().nowUtc()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace korvane::migrations
