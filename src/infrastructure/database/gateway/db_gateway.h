#pragma once

#include "infrastructure/database/gateway/db_executor.h"
#include "infrastructure/database/gateway/row_rewrite_watch.h"

#include <QList>

#include <functional>
#include <optional>
#include <type_traits>

namespace korvane {

// The one way to the legacy database for every repository and service of the legacy core.
//
// Writes run one at a time (the data layer is synchronous on the GUI thread), honour the cut-off
// maintenance lock and the backup write flag, and are retried on "database is locked".
// `transaction` runs a body inside one SQLite transaction; every gateway call the body makes, at
// any depth, joins it. Domain events published inside are held and handed to the bus after the
// outermost commit, and dropped on rollback. Reads are never queued or retried.
class DbGateway
{
public:
    virtual ~DbGateway() = default;

    virtual Rows query(const QString &table, const QueryOptions &options = {}) = 0;
    virtual Rows rawQuery(const QString &sql, const SqlArgs &args = {}) = 0;
    // The typed read path: rawQuery's rows handed to `read` straight from the prepared
    // statement, so a hot lookup maps its row into the record without a Json row between.
    virtual void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read) = 0;
    // rawQueryEach collected: `map(SQLite::Statement &)` makes one record of the current row.
    template<typename T, typename Map>
    QList<T> rawQueryAs(const QString &sql, const SqlArgs &args, Map &&map)
    {
        QList<T> records;
        rawQueryEach(sql, args, [&](SQLite::Statement &row, qsizetype index) {
            if (index == 0)
                records.clear(); // run again from the start
            records.push_back(map(row));
        });
        return records;
    }
    virtual qint64 insert(const QString &table,
                          const Json &values,
                          ConflictAlgorithm conflict = ConflictAlgorithm::none)
            = 0;
    virtual int update(const QString &table,
                       const Json &values,
                       const QString &where = {},
                       const SqlArgs &whereArgs = {})
            = 0;
    virtual int
    delete_(const QString &table, const QString &where = {}, const SqlArgs &whereArgs = {})
            = 0;
    virtual qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) = 0;
    // rawInsert for a hot writer: one prepared statement whose arguments `bind` puts on it
    // straight from the record, with no Json between.
    virtual qint64 rawInsertBound(const std::string &sql, const SqlBinder &bind) = 0;
    virtual int rawUpdate(const QString &sql, const SqlArgs &args = {}) = 0;
    virtual int rawDelete(const QString &sql, const SqlArgs &args = {}) = 0;
    virtual void execute(const QString &sql) = 0;

    // Runs `body` in a transaction and returns its result. A body must be restartable: a lock
    // error runs it again from the start, so it does nothing outside the database. A nested call
    // runs inside a savepoint: when the enclosing body catches its failure, its writes and events
    // are undone and the rest goes on.
    template<typename Body>
    auto transaction(Body &&body) -> std::invoke_result_t<Body &>
    {
        using Result = std::invoke_result_t<Body &>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction([&] { body(); });
        } else {
            std::optional<Result> result;
            runTransaction([&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // Runs `write` outside the open transaction: right after the outermost transaction ends
    // (committed or not), or at once when none is open. Its failure is logged, never thrown.
    virtual void runOutsideTransaction(std::function<void()> write) = 0;

    // Where `table` stands on the gateway's connection: while two marks are equal its rows were
    // only added to, so a figure read from them can be brought up to date from the new rows
    // alone. A closed file gives the empty mark, which stands for nothing.
    virtual RewriteMark rewriteMark(const QString &table) = 0;

    // Whether a transaction of this gateway's file is open now.
    virtual bool inTransaction() const = 0;
    // Whether the innermost transaction body running on this thread is this file's: a call made
    // now joins it. False also when another file's body runs inside this file's transaction.
    virtual bool runsInnermostTransaction() const = 0;
    // Whether the file's connection has been closed: reads answer nothing, writes are refused.
    virtual bool isClosed() const = 0;
    // The connection the gateway's calls run on, for schema work its operations cannot express
    // (dropping and installing triggers, asking for the search index) and that must run on the
    // transaction's own connection.
    virtual SQLite::Database &connection() = 0;

protected:
    virtual void runTransaction(const std::function<void()> &body) = 0;
};

} // namespace korvane
