#pragma once

#include "infrastructure/database/gateway/sql_value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

class LocalDatabase;
class StatementCache;

// SQLite's conflict clause for an insert.
enum class ConflictAlgorithm { none, rollback, abort, fail, ignore, replace };

struct QueryOptions
{
    QStringList columns; // empty: every column
    QString where; // SQL condition from code, with "?" placeholders
    SqlArgs whereArgs;
    QString orderBy; // SQL from code
    std::optional<int> limit;
    std::optional<int> offset;
};

// One SQL operation on the open connection or on the transaction open on it. Table and column
// names are checked identifiers; every value is bound, never spliced.
class DbExecutor
{
public:
    virtual ~DbExecutor() = default;

    virtual Rows query(const QString &table, const QueryOptions &options) = 0;
    virtual Rows rawQuery(const QString &sql, const SqlArgs &args) = 0;
    // The rows of `sql` handed to `read` where the statement stands, without a Json row.
    virtual void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read) = 0;
    virtual qint64 insert(const QString &table, const Json &values, ConflictAlgorithm conflict) = 0;
    virtual int
    update(const QString &table, const Json &values, const QString &where, const SqlArgs &whereArgs)
            = 0;
    virtual int delete_(const QString &table, const QString &where, const SqlArgs &whereArgs) = 0;
    virtual qint64 rawInsert(const QString &sql, const SqlArgs &args) = 0;
    // rawInsert with its arguments put on the statement by `bind`, not held as Json.
    virtual qint64 rawInsertBound(const std::string &sql, const SqlBinder &bind) = 0;
    virtual int rawUpdate(const QString &sql, const SqlArgs &args) = 0;
    virtual int rawDelete(const QString &sql, const SqlArgs &args) = 0;
    virtual void execute(const QString &sql) = 0;
};

// Inserts the rows of `values` (`valuesPerRow` values each, row after row) in their order by
// statements of `head` ("INSERT INTO t (a, b, c) VALUES ") and up to 16 copies of `row`
// ("(?, ?, 0)"): a sale's lines cost a statement or two instead of one each, and only five texts
// (16, 8, 4, 2 and 1 rows) are ever prepared per table.
void insertRows(DbExecutor &executor,
                const QString &head,
                const QString &row,
                int valuesPerRow,
                SqlArgs values);

namespace detail {

// The statements of both executors. Statements are prepared once in `cache` when there is one;
// `lockOwner`, when set, is asked for the write lock before each write.
class SqliteExecutorBase : public DbExecutor
{
public:
    SqliteExecutorBase(SQLite::Database &db, StatementCache *cache, const LocalDatabase *lockOwner)
        : m_db(db)
        , m_cache(cache)
        , m_lockOwner(lockOwner)
    { }

    Rows query(const QString &table, const QueryOptions &options) override;
    Rows rawQuery(const QString &sql, const SqlArgs &args) override;
    void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read) override;
    qint64 insert(const QString &table, const Json &values, ConflictAlgorithm conflict) override;
    int update(const QString &table,
               const Json &values,
               const QString &where,
               const SqlArgs &whereArgs) override;
    int delete_(const QString &table, const QString &where, const SqlArgs &whereArgs) override;
    qint64 rawInsert(const QString &sql, const SqlArgs &args) override;
    qint64 rawInsertBound(const std::string &sql, const SqlBinder &bind) override;
    int rawUpdate(const QString &sql, const SqlArgs &args) override;
    int rawDelete(const QString &sql, const SqlArgs &args) override;
    void execute(const QString &sql) override;

private:
    void checkLock() const;
    SQLite::Statement &borrow(const std::string &sql, std::unique_ptr<SQLite::Statement> &own);
    Rows select(const std::string &sql, const SqlArgs &args);
    int change(const std::string &sql, const SqlArgs &args);

    SQLite::Database &m_db;
    StatementCache *m_cache;
    const LocalDatabase *m_lockOwner;
};

} // namespace detail

// Runs on a database object's open connection with its statements; every write first asks
// that object's write lock.
class DbExecutorImpl final : public detail::SqliteExecutorBase
{
public:
    explicit DbExecutorImpl(LocalDatabase &database);
};

// Runs inside a transaction that passed the write lock before it began, on `db` (with the
// statements of `cache`, when it is the cache of `db`'s owner).
class TransactionExecutorImpl final : public detail::SqliteExecutorBase
{
public:
    explicit TransactionExecutorImpl(SQLite::Database &db, StatementCache *cache = nullptr)
        : SqliteExecutorBase(db, cache, nullptr)
    { }
};

} // namespace korvane
