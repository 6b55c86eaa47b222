#include "infrastructure/database/gateway/report_read_connection.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_executor.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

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
        qAddPostRoutine(&ReportReadConnection::waitForWorkers);
        return made;
    }();
    return *pool;
}

void ReportReadConnection::lowerThisWorker()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // The weakest share of the ordinary class (nice 19): the GUI thread waking from a commit
    // preempts a scan at once, yet a worker holding one of SQLite's or the allocator's locks
    // still runs to release it. The idle class would not, and a saturated machine could then
    // hold the counter behind a report.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#else
    QThread::currentThread()->setPriority(QThread::LowestPriority);
#endif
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
