#include "infrastructure/database/gateway/report_read_connection.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_executor.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace korvane {

ReportReader::ReportReader(SQLite::Database *db)
    : m_db(db)
{ }

template<typename Op>
auto ReportReader::guarded(Op &&op) -> decltype(op())
{
    try {
        return op();
    } catch (const SQLite::Exception &) {
        m_statementFailed = true;
        sql::rethrowTranslated(std::current_exception());
    } catch (...) {
        m_statementFailed = true;
        throw;
    }
}

Rows ReportReader::rawQuery(const QString &sql, const SqlArgs &args)
{
    if (!m_db)
        return {};
    return guarded([&] { return TransactionExecutorImpl(*m_db).rawQuery(sql, args); });
}

void ReportReader::rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read)
{
    if (!m_db)
        return;
    guarded([&] { TransactionExecutorImpl(*m_db).rawQueryEach(sql, args, read); });
}

bool ReportReader::tableExists(const QString &name)
{
    return !rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     { name })
                    .empty();
}

ReportReadConnection::ReportReadConnection(LocalDatabase &database, Preparation prepare)
    : ReportReadConnection([&database] { return database.path(); },
                           [&database] { return database.isClosed(); },
                           std::move(prepare))
{
    database.addReadPool(m_pool);
}

ReportReadConnection::ReportReadConnection(std::function<QString()> path,
                                           std::function<bool()> closed,
                                           Preparation prepare)
    : m_path(std::move(path))
    , m_closed(std::move(closed))
    , m_pool(std::make_shared<ReadConnectionPool>(std::move(prepare)))
{ }

std::shared_ptr<ReportReadConnection> ReportReadConnection::forGateway(DbGateway &gateway,
                                                                       Preparation prepare)
{
    if (auto *impl = dynamic_cast<DbGatewayImpl *>(&gateway))
        return std::make_shared<ReportReadConnection>(impl->database(), std::move(prepare));
    return std::shared_ptr<ReportReadConnection>(
            new ReportReadConnection([] { return QString(); }, [] { return true; }, {}));
}

QThreadPool &ReportReadConnection::workers()
{
    // Kept to the end of the process; like the global pool's, its jobs are waited for when the
    // application object goes.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("report-readers"));
        // SCHED_IDLE on Linux: a processor running only these counts as free when the GUI
        // thread wakes, which then runs at once instead of queueing behind a scan.
        made->setThreadPriority(QThread::IdlePriority);
        qAddPostRoutine(&ReportReadConnection::waitForWorkers);
        return made;
    }();
    return *pool;
}

void ReportReadConnection::waitForWorkers()
{
    workers().waitForDone();
}

void ReportReadConnection::logFailure(const std::exception_ptr &error)
{
    logGatewayFailure(error, QStringLiteral("sqlite_gateway:rawQuery"));
}

} // namespace korvane
