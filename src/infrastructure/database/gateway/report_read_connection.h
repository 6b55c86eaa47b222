#pragma once

#include "infrastructure/database/gateway/read_connection_pool.h"
#include "infrastructure/database/gateway/sql_value.h"
#include "platform/async/async.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThreadPool;

namespace SQLite {
class Database;
}

namespace korvane {

class DbGateway;
class LocalDatabase;

// The statements of one read job, on the worker's own read-only connection. While the file was
// closed when the job started, every statement answers no rows without running, as the
// gateway's reads do.
class ReportReader
{
public:
    // `db` is null for a closed file.
    explicit ReportReader(SQLite::Database *db);

    Rows rawQuery(const QString &sql, const SqlArgs &args = {});
    // The rows handed to `read` where the statement stands, without a Json row between.
    void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read);
    // Whether the schema lists a table of that name (false for a closed file).
    bool tableExists(const QString &name);

    // Set once a statement failed, so the job's failure is logged as the database's.
    bool statementFailed() const { return m_statementFailed; }

private:
    template<typename Op>
    auto guarded(Op &&op) -> decltype(op());

    SQLite::Database *m_db;
    bool m_statementFailed = false;
};

// Large read-only figures (reports, the dashboard, the day report) run here: each job gets a
// read-only connection no other job holds, on a worker thread of the read jobs' own, and its
// result comes back through a future, so the counter's connection never waits behind a scan of
// a year of rows. Reads of a WAL file neither block nor are blocked by the GUI thread's writes
// or a backup's copy. The workers run at the lowest priority: a sale rung up while a report
// runs gets the processor first.
//
// The connections are kept between jobs (see ReadConnectionPool) and closed with the file.
//
// A failing statement is logged on the awaiting thread under "sqlite_gateway:rawQuery" (errors
// saying the database is closed excepted) and reaches the caller unchanged.
class ReportReadConnection
{
public:
    // Run on the worker on each new connection before its first job: lets the rows another
    // file recorded answer under the legacy tables' names (a throw fails the job).
    using Preparation = ReadConnectionPool::Preparation;

    // `database` stays on the GUI thread; only its path and its closed state, read when a job
    // starts, cross to the worker.
    explicit ReportReadConnection(LocalDatabase &database, Preparation prepare = {});
    // The file behind the gateway's database object; a gateway of another kind (a test fake)
    // gives a reader whose every statement answers no rows.
    static std::shared_ptr<ReportReadConnection> forGateway(DbGateway &gateway,
                                                            Preparation prepare = {});

    template<typename Fn>
    QCoro::Task<std::invoke_result_t<Fn, ReportReader &>> run(Fn job);

    const ReadConnectionPool &connections() const { return *m_pool; }

    // Returns once no read job runs, with the workers' threads ended.
    static void waitForWorkers();

private:
    ReportReadConnection(std::function<QString()> path,
                         std::function<bool()> closed,
                         Preparation prepare);

    // The read jobs' worker threads; each lowers itself below the GUI thread on its first job.
    static QThreadPool &workers();
    static void lowerThisWorker();
    static void logFailure(const std::exception_ptr &error);

    std::function<QString()> m_path;
    std::function<bool()> m_closed;
    std::shared_ptr<ReadConnectionPool> m_pool;
};

template<typename Fn>
QCoro::Task<std::invoke_result_t<Fn, ReportReader &>> ReportReadConnection::run(Fn job)
{
    using Result = std::invoke_result_t<Fn, ReportReader &>;
    const QString path = m_closed() ? QString() : m_path();
    auto failedStatement = std::make_shared<bool>(false);
    auto work = [path, failedStatement, pool = m_pool, job = std::move(job)]() -> Result {
        lowerThisWorker();
        ReadConnectionPool::Lease lease;
        try {
            lease = pool->acquire(path);
        } catch (...) {
            *failedStatement = true;
            throw;
        }
        ReportReader reader(lease.get());
        try {
            if constexpr (std::is_void_v<Result>) {
                job(reader);
                lease.finished();
            } else {
                Result result = job(reader);
                lease.finished();
                return result;
            }
        } catch (...) {
            *failedStatement = reader.statementFailed();
            throw;
        }
    };
    // The result is taken out of the try block: a value returned from inside it is destroyed
    // twice by the compiler's coroutine lowering.
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await QtConcurrent::run(&workers(), std::move(work));
            result.emplace(true);
        } else {
            result.emplace(co_await QtConcurrent::run(&workers(), std::move(work)));
        }
    } catch (const QUnhandledException &wrapped) {
        // QtConcurrent wraps what is not a QException; the caller gets the original.
        error = wrapped.exception() ? wrapped.exception() : std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (*failedStatement)
            logFailure(error);
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*result);
}

} // namespace korvane
