#include "infrastructure/database/db_gateway_impl.h"

#include "domain/events/event_publisher.h"
#include "domain/events/transaction_event_scope.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/database_exceptions.h"
#include "infrastructure/database/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <vector>

namespace korvane {
namespace {

// The one transaction of the process: there is one connection and one thread.
struct TransactionState
{
    int depth = 0;
    int savepoints = 0;
    std::vector<std::function<void()>> afterTransaction;
};

TransactionState &txn()
{
    static TransactionState state;
    return state;
}

bool isClosedError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseClosedException &) {
        return true;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what()).toLower();
        return text.contains(QLatin1String("database_closed"))
                || text.contains(QLatin1String("connection closed"));
    } catch (...) {
        return false;
    }
}

void logFailure(const std::exception_ptr &error, const QString &context)
{
    if (isClosedError(error))
        return;
    TelemetryService::instance().logError(ErrorInfo::from(error), QString(), context);
}

void runAfterTransactionWrites()
{
    auto pending = std::move(txn().afterTransaction);
    txn().afterTransaction.clear();
    for (auto &write : pending) {
        try {
            write();
        } catch (...) {
            logFailure(std::current_exception(), QStringLiteral("sqlite_gateway:write"));
        }
    }
}

// Drops the events a failed nested body held, keeping those published before it began.
void truncateHeld(TransactionEventScope *scope, qsizetype keep)
{
    if (!scope || scope->held().size() <= keep)
        return;
    auto held = scope->takeHeld();
    for (qsizetype i = 0; i < keep; ++i)
        scope->hold(held[i]);
}

} // namespace

DbGatewayImpl::DbGatewayImpl(DatabaseManager &manager)
    : m_manager(manager)
{ }

bool DbGatewayImpl::isTransactionOpen()
{
    return txn().depth > 0;
}

bool DbGatewayImpl::inTransaction() const
{
    return isTransactionOpen();
}

void DbGatewayImpl::waitForWriteLock(const QString &operation) const
{
    if (isTransactionOpen())
        return;
    if (CutoffMaintenanceLock *lock = DatabaseManager::installedCutoffLock();
        lock && !lock->isIdle())
        lock->assertWritePermitted(operation);
    DatabaseManager::waitForWriteLock(operation);
}

// Outside a transaction: runs `op` on the cached connection and, when it failed because that
// connection stopped answering, once more on a new opening, so the caller does not see a stale
// connection. The probe is paid only after a failure.
template<typename Op>
auto DbGatewayImpl::onConnection(Op &&op) -> decltype(op(std::declval<DbExecutor &>()))
{
    try {
        DbExecutorImpl executor(m_manager.openConnection());
        return op(executor);
    } catch (...) {
        if (!m_manager.dropIfBroken(std::current_exception()))
            throw;
    }
    DbExecutorImpl executor(m_manager.openConnection());
    return op(executor);
}

template<typename Op>
auto DbGatewayImpl::write(const char *label, const QString &operation, Op &&op)
        -> decltype(op(std::declval<DbExecutor &>()))
{
    using Result = decltype(op(std::declval<DbExecutor &>()));
    if (isTransactionOpen()) {
        // Joins the open transaction: no queue, no tracking, no retry — the transaction as a
        // whole is retried.
        TransactionExecutorImpl executor(m_manager.openConnection());
        return op(executor);
    }
    const auto attempt = [&]() -> Result {
        waitForWriteLock(operation);
        return onConnection(op);
    };
    const auto serialized = [&]() -> Result {
        if (DatabaseManager::isClosed())
            throw DatabaseClosedException();
        try {
            return DatabaseManager::retryOnLock(attempt);
        } catch (...) {
            logFailure(std::current_exception(), QStringLiteral("sqlite_gateway:write"));
            throw;
        }
    };
    CutoffMaintenanceLock *lock = DatabaseManager::installedCutoffLock();
    if (!lock)
        return serialized();
    return lock->drainer().runTrackedWrite(
            serialized,
            [lock] { return lock->isIdle() && !DatabaseManager::backupWriteFlag(); },
            [lock] { return lock->phase(); },
            QString::fromLatin1(label),
            operation);
}

template<typename Op>
Rows DbGatewayImpl::read(const QString &logContext, Op &&op)
{
    if (DatabaseManager::isClosed())
        return {};
    try {
        if (isTransactionOpen()) {
            TransactionExecutorImpl executor(m_manager.openConnection());
            return op(executor);
        }
        return onConnection(op);
    } catch (...) {
        if (!logContext.isEmpty())
            logFailure(std::current_exception(), logContext);
        throw;
    }
}

Rows DbGatewayImpl::query(const QString &table, const QueryOptions &options)
{
    // The telemetry store's own read failures would log into itself.
    const QString context = table == QLatin1String("client_telemetry_logs")
            ? QString()
            : QStringLiteral("sqlite_gateway:query:") + table;
    return read(context, [&](DbExecutor &e) { return e.query(table, options); });
}

Rows DbGatewayImpl::rawQuery(const QString &sql, const SqlArgs &args)
{
    return read(QStringLiteral("sqlite_gateway:rawQuery"),
                [&](DbExecutor &e) { return e.rawQuery(sql, args); });
}

qint64 DbGatewayImpl::insert(const QString &table, const Json &values, ConflictAlgorithm conflict)
{
    return write("DbGateway.insert", QStringLiteral("insert:") + table, [&](DbExecutor &e) {
        return e.insert(table, values, conflict);
    });
}

int DbGatewayImpl::update(const QString &table,
                          const Json &values,
                          const QString &where,
                          const SqlArgs &whereArgs)
{
    return write("DbGateway.update", QStringLiteral("update:") + table, [&](DbExecutor &e) {
        return e.update(table, values, where, whereArgs);
    });
}

int DbGatewayImpl::delete_(const QString &table, const QString &where, const SqlArgs &whereArgs)
{
    return write("DbGateway.delete", QStringLiteral("delete:") + table, [&](DbExecutor &e) {
        return e.delete_(table, where, whereArgs);
    });
}

qint64 DbGatewayImpl::rawInsert(const QString &sql, const SqlArgs &args)
{
    return write("DbGateway.rawInsert", QStringLiteral("rawInsert"), [&](DbExecutor &e) {
        return e.rawInsert(sql, args);
    });
}

int DbGatewayImpl::rawUpdate(const QString &sql, const SqlArgs &args)
{
    return write("DbGateway.rawUpdate", QStringLiteral("rawUpdate"), [&](DbExecutor &e) {
        return e.rawUpdate(sql, args);
    });
}

int DbGatewayImpl::rawDelete(const QString &sql, const SqlArgs &args)
{
    return write("DbGateway.rawDelete", QStringLiteral("rawDelete"), [&](DbExecutor &e) {
        return e.rawDelete(sql, args);
    });
}

void DbGatewayImpl::execute(const QString &sql)
{
    write("DbGateway.execute", QStringLiteral("execute"), [&](DbExecutor &e) {
        e.execute(sql);
        return 0;
    });
}

void DbGatewayImpl::runOutsideTransaction(std::function<void()> write)
{
    if (isTransactionOpen()) {
        txn().afterTransaction.push_back(std::move(write));
        return;
    }
    try {
        write();
    } catch (...) {
        logFailure(std::current_exception(), QStringLiteral("sqlite_gateway:write"));
    }
}

void DbGatewayImpl::runTransaction(const std::function<void()> &body)
{
    if (isTransactionOpen()) {
        runNested(body);
        return;
    }
    write("DbGateway.transaction", QStringLiteral("transaction"), [&](DbExecutor &) {
        runOutermostAttempt(body);
        return 0;
    });
}

void DbGatewayImpl::runOutermostAttempt(const std::function<void()> &body)
{
    SQLite::Database &db = m_manager.openConnection();
    QList<std::shared_ptr<const DomainEvent>> committed;
    {
        // A fresh scope per attempt: a body run again after a lock error starts with no events.
        TransactionEventScope scope;
        try {
            db.exec("BEGIN IMMEDIATE");
        } catch (...) {
            sql::rethrowTranslated(std::current_exception());
        }
        txn().depth = 1;
        try {
            body();
            db.exec("COMMIT");
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            txn().depth = 0;
            db.tryExec("ROLLBACK");
            runAfterTransactionWrites();
            try {
                std::rethrow_exception(error);
            } catch (const SQLite::Exception &) {
                sql::rethrowTranslated(error);
            }
        }
        txn().depth = 0;
        committed = scope.takeHeld();
    }
    // Handed over before the caller continues, so they reach the bus before any later write.
    if (!committed.isEmpty())
        EventPublisher::instance().publishAll(committed);
    runAfterTransactionWrites();
}

void DbGatewayImpl::runNested(const std::function<void()> &body)
{
    SQLite::Database &db = m_manager.openConnection();
    const std::string name = "korvane_sp_" + std::to_string(++txn().savepoints);
    TransactionEventScope *scope = TransactionEventScope::current();
    const qsizetype heldBefore = scope ? scope->held().size() : 0;
    db.exec("SAVEPOINT " + name);
    ++txn().depth;
    try {
        body();
    } catch (...) {
        --txn().depth;
        db.tryExec("ROLLBACK TO " + name);
        db.tryExec("RELEASE " + name);
        truncateHeld(scope, heldBefore);
        throw;
    }
    --txn().depth;
    db.exec("RELEASE " + name);
}

} // namespace korvane
