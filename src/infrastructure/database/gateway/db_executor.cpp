/*
 * Turns table calls and raw SQL into prepared SQLite statements, runs them and hands back rows,
 * change counts or row ids. Reads go through select or rawQueryEach; writes first pass checkLock,
 * then mostly end in change, which steps the statement and reads the connection's change count. A
 * borrowed statement is bound in place, stepped and reset by StatementUse, while SQLite errors
 * leave through sql::rethrowTranslated. insertRows sits on top, knows only the DbExecutor
 * interface and cuts a long list of rows into multi-row inserts.
 */
#include "infrastructure/database/gateway/db_executor.h"

#include "infrastructure/database/gateway/local_database.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace korvane {
namespace {

// Resets a borrowed statement however the caller leaves, so the next use starts clean and no
// read stays open across the connection; clearing the bindings also lets go of the arguments
// bound in place, which the caller's args outlive.
struct StatementUse
{
    SQLite::Statement &statement;
    ~StatementUse()
    {
        // This may run while an exception unwinds, so nothing may escape: tryReset returns its
        // result code instead of throwing, and clearBindings, which can throw, is caught and
        // logged.
        statement.tryReset();
        try {
            statement.clearBindings();
        } catch (...) {
            qCWarning(lcDatabase).noquote()
                    << "Statement bindings not cleared:" << currentErrorText();
        }
    }
};

const char *conflictClause(ConflictAlgorithm conflict)
{
    switch (conflict) {
    case ConflictAlgorithm::none:
        // Leaves a plain INSERT; the other clauses begin with a space because they are appended
        // directly to that word.
        return "";
    case ConflictAlgorithm::rollback:
        return " OR ROLLBACK";
    case ConflictAlgorithm::abort:
        return " OR ABORT";
    case ConflictAlgorithm::fail:
        return " OR FAIL";
    case ConflictAlgorithm::ignore:
        return " OR IGNORE";
    case ConflictAlgorithm::replace:
        return " OR REPLACE";
    }
    return "";
}

std::string quoted(const QString &identifier)
{
    const std::string name = sql::checkedIdentifier(identifier).toStdString();
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    out.append(name);
    out.push_back('"');
    return out;
}

// Appends the column name in double quotes. A name of letters, digits and underscores that does
// not begin with a digit (every key of a row map) is checked on its bytes, without the two copies
// checkedIdentifier's QString costs each column of each insert and update; anything else is left
// to checkedIdentifier, which decides it.
void appendQuoted(std::string &sql, std::string_view name)
{
    // Explicit ASCII ranges do not depend on the locale, and no byte of a multi-byte UTF-8 letter
    // such as "ş" matches them, so such a name takes the slower path.
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_';
    };
    // Emptiness is tested first because front() on an empty view is undefined.
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')
        || !std::all_of(name.begin(), name.end(), plain)) {
        sql += quoted(QString::fromUtf8(name.data(), qsizetype(name.size())));
        return;
    }
    sql += '"';
    sql += name;
    sql += '"';
}

// Passes the result of `work` through, void included. Only SQLite::Exception is caught, so a row
// reader's exception of another type leaves unchanged.
template<typename Work>
auto translated(Work &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const SQLite::Exception &) {
        sql::rethrowTranslated(std::current_exception());
    }
}

} // namespace

void insertRows(DbExecutor &executor,
                const QString &head,
                const QString &row,
                int valuesPerRow,
                SqlArgs values)
{
    // The first test keeps the remainder from dividing by zero. Empty `values` pass and run no
    // statement; 7 values at 3 per row are refused before anything is written.
    if (valuesPerRow < 1 || values.size() % size_t(valuesPerRow) != 0)
        throw ArgumentError(QStringLiteral("Satır değerleri eksik: ") + head);
    constexpr size_t kMostRows = 16;
    const size_t rows = values.size() / size_t(valuesPerRow);
    size_t done = 0;
    while (done < rows) {
        // Halving from 16 until the batch fits sends 23 rows as 16, 4, 2 and 1. It ends at 1 at
        // the latest, since at least one row is left here.
        size_t batch = kMostRows;
        while (batch > rows - done)
            batch /= 2;
        QString sql;
        sql.reserve(head.size() + qsizetype(batch) * (row.size() + 2));
        sql += head;
        for (size_t i = 0; i < batch; ++i) {
            if (i)
                sql += QLatin1String(", ");
            sql += row;
        }
        // With 3 values per row and 16 rows done, the next batch starts at value 48. Values may be
        // moved out because `values` is this function's own copy and no range is visited twice.
        const auto first = values.begin() + std::ptrdiff_t(done * size_t(valuesPerRow));
        SqlArgs args(std::make_move_iterator(first),
                     std::make_move_iterator(first + std::ptrdiff_t(batch * size_t(valuesPerRow))));
        // Each batch is a statement of its own, so only a surrounding transaction makes the whole
        // list all or nothing.
        executor.rawInsert(sql, args);
        done += batch;
    }
}

// The base keeps a reference and bare pointers into `database`, which must therefore outlive this
// executor.
DbExecutorImpl::DbExecutorImpl(LocalDatabase &database)
    : SqliteExecutorBase(database.openConnection(), &database.statements(), &database)
{ }

namespace detail {

// Returns the cached statement and leaves `own` empty, or prepares one into `own`, which must then
// live as long as the returned reference is used.
SQLite::Statement &SqliteExecutorBase::borrow(const std::string &sql,
                                              std::unique_ptr<SQLite::Statement> &own)
{
    // Only a database object's own connection keeps prepared statements: another connection
    // may close while statements of it would still be cached.
    if (m_cache)
        return m_cache->acquire(m_db, sql);
    own = std::make_unique<SQLite::Statement>(m_db, sql);
    return *own;
}

void SqliteExecutorBase::checkLock() const
{
    // TransactionExecutorImpl passes no owner, so its writes go ahead without waiting.
    if (m_lockOwner)
        m_lockOwner->waitForWriteLock();
}

Rows SqliteExecutorBase::select(const std::string &sql, const SqlArgs &args)
{
    return translated([&] {
        std::unique_ptr<SQLite::Statement> own;
        SQLite::Statement &statement = borrow(sql, own);
        // Declared after `own`, so it is destroyed first: the statement is reset before a
        // privately owned one is finalized. The other borrowers keep the same order.
        StatementUse use { statement };
        sql::bindAllBorrowed(statement, args);
        Rows rows;
        while (statement.executeStep())
            rows.push_back(sql::readRow(statement));
        return rows;
    });
}

int SqliteExecutorBase::change(const std::string &sql, const SqlArgs &args)
{
    return translated([&] {
        std::unique_ptr<SQLite::Statement> own;
        SQLite::Statement &statement = borrow(sql, own);
        StatementUse use { statement };
        sql::bindAllBorrowed(statement, args);
        while (statement.executeStep()) {
            // A RETURNING clause or a pragma may yield rows; a write only needs them stepped.
        }
        // SQLite counts only rows the statement changed directly, not those changed by triggers or
        // foreign key actions. A statement that is no insert, update or delete leaves the previous
        // count standing.
        return m_db.getChanges();
    });
}

Rows SqliteExecutorBase::query(const QString &table, const QueryOptions &options)
{
    std::string sql = "SELECT ";
    if (options.columns.isEmpty()) {
        sql += "*";
    } else {
        for (qsizetype i = 0; i < options.columns.size(); ++i)
            sql += (i ? ", " : "") + quoted(options.columns[i]);
    }
    sql += " FROM " + quoted(table);
    // The condition and the order are spliced in as they stand; only `whereArgs` are bound.
    if (!options.where.isEmpty())
        sql += " WHERE " + options.where.toStdString();
    if (!options.orderBy.isEmpty())
        sql += " ORDER BY " + options.orderBy.toStdString();
    if (options.limit)
        sql += " LIMIT " + std::to_string(*options.limit);
    if (options.offset) {
        // SQLite accepts OFFSET only after a LIMIT, and a negative limit means no bound: offset 20
        // alone becomes "LIMIT -1 OFFSET 20".
        if (!options.limit)
            sql += " LIMIT -1";
        sql += " OFFSET " + std::to_string(*options.offset);
    }
    return select(sql, options.whereArgs);
}

Rows SqliteExecutorBase::rawQuery(const QString &sql, const SqlArgs &args)
{
    return select(sql.toStdString(), args);
}

void SqliteExecutorBase::rawQueryEach(const QString &sql,
                                      const SqlArgs &args,
                                      const RowReader &read)
{
    translated([&] {
        std::unique_ptr<SQLite::Statement> own;
        SQLite::Statement &statement = borrow(sql.toStdString(), own);
        StatementUse use { statement };
        sql::bindAllBorrowed(statement, args);
        qsizetype index = 0;
        // The row is valid only during the call, as the next step replaces it. The index starts at
        // 0 on every run, which lets rawQueryAs drop records collected by an earlier attempt.
        while (statement.executeStep())
            read(statement, index++);
    });
}

qint64
SqliteExecutorBase::insert(const QString &table, const Json &values, ConflictAlgorithm conflict)
{
    checkLock();
    if (!values.is_object() || values.empty())
        throw ArgumentError(QStringLiteral("Boş kayıt eklenemez: ") + table);
    // The statement is spelled into one buffer: a sale inserts dozens of rows, each of whose
    // statements was put together from a dozen temporary strings.
    const QByteArray tableName = table.toUtf8();
    std::string sql;
    // A size estimate only; longer names just make the string grow.
    sql.reserve(32 + size_t(tableName.size()) + values.size() * 24);
    sql += "INSERT";
    sql += conflictClause(conflict);
    sql += " INTO ";
    appendQuoted(sql, std::string_view(tableName.constData(), size_t(tableName.size())));
    sql += " (";
    SqlArgs args;
    args.reserve(values.size());
    // Names and arguments are collected in one pass, so the nth placeholder gets the nth column's
    // value: {"a": 1, "b": 2} into t gives INSERT INTO "t" ("a", "b") VALUES (?, ?).
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!args.empty())
            sql += ", ";
        appendQuoted(sql, it.key());
        args.push_back(it.value());
    }
    sql += ") VALUES (";
    for (size_t i = 0; i < args.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ')';
    // An insert that the conflict clause skipped reports row id 0.
    return change(sql, args) > 0 ? m_db.getLastInsertRowid() : 0;
}

int SqliteExecutorBase::update(const QString &table,
                               const Json &values,
                               const QString &where,
                               const SqlArgs &whereArgs)
{
    checkLock();
    if (!values.is_object() || values.empty())
        throw ArgumentError(QStringLiteral("Güncellenecek alan yok: ") + table);
    std::string sets;
    SqlArgs args;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!args.empty())
            sets += ", ";
        appendQuoted(sets, it.key());
        sets += " = ?";
        args.push_back(it.value());
    }
    std::string sql = "UPDATE " + quoted(table) + " SET " + sets;
    // An empty condition updates every row of the table.
    if (!where.isEmpty())
        sql += " WHERE " + where.toStdString();
    // The SET placeholders come before those of the WHERE clause in the text, so the condition's
    // arguments must follow the new values.
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    return change(sql, args);
}

int SqliteExecutorBase::delete_(const QString &table,
                                const QString &where,
                                const SqlArgs &whereArgs)
{
    checkLock();
    std::string sql = "DELETE FROM " + quoted(table);
    // An empty condition deletes every row.
    if (!where.isEmpty())
        sql += " WHERE " + where.toStdString();
    return change(sql, whereArgs);
}

qint64 SqliteExecutorBase::rawInsert(const QString &sql, const SqlArgs &args)
{
    checkLock();
    // The count is checked because SQLite keeps the row id of an earlier insert when this one adds
    // nothing. After a multi-row insert the id is that of the last row.
    return change(sql.toStdString(), args) > 0 ? m_db.getLastInsertRowid() : 0;
}

qint64 SqliteExecutorBase::rawInsertBound(const std::string &sql, const SqlBinder &bind)
{
    checkLock();
    return translated([&] {
        std::unique_ptr<SQLite::Statement> own;
        SQLite::Statement &statement = borrow(sql, own);
        // Cleared after the run: held text is bound where the caller keeps it.
        StatementUse use { statement };
        SqlBinding binding(statement);
        // The binder must fill the placeholders before the first step, since SQLite refuses to
        // bind on a running statement.
        bind(binding);
        while (statement.executeStep()) { }
        return m_db.getChanges() > 0 ? m_db.getLastInsertRowid() : qint64(0);
    });
}

int SqliteExecutorBase::rawUpdate(const QString &sql, const SqlArgs &args)
{
    checkLock();
    // Nothing checks that the text is an UPDATE; the SQL alone decides what happens, as in
    // rawDelete.
    return change(sql.toStdString(), args);
}

int SqliteExecutorBase::rawDelete(const QString &sql, const SqlArgs &args)
{
    checkLock();
    return change(sql.toStdString(), args);
}

void SqliteExecutorBase::execute(const QString &sql)
{
    checkLock();
    // The text may hold several statements separated by semicolons, takes no arguments and
    // bypasses the statement cache. If one fails, those before it stay done unless a transaction
    // surrounds them.
    translated([&] { m_db.exec(sql.toStdString()); });
}

} // namespace detail
} // namespace korvane
