#include "infrastructure/database/gateway/db_gateway_impl.h"

#include "domain/events/event_publisher.h"
#include "domain/events/transaction_event_scope.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <vector>

namespace korvane {
namespace {

// Errors that are the expected end of a call rather than a failure: a closed file, a transaction
// that gave way to a waiting write.
bool isExpectedEnd(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseClosedException &) {
        return true;
    } catch (const TransactionGaveWayException &) {
        return true;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what()).toLower();
        return text.contains(QLatin1String("database_closed"))
                || text.contains(QLatin1String("connection closed"));
    } catch (...) {
        return false;
    }
}

bool transactionGone(SQLite::Database &db)
{
    return sqlite3_get_autocommit(db.getHandle()) != 0;
}

[[noreturn]] void rethrowFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &) {
        sql::rethrowTranslated(error);
    }
}

} // namespace

void logGatewayFailure(const std::exception_ptr &error, const QString &context)
{
    if (isExpectedEnd(error))
        return;
    TelemetryService::instance().logError(ErrorInfo::from(error), QString(), context);
}

DbGatewayImpl::DbGatewayImpl(LocalDatabase &database)
    : m_database(database)
{ }

bool DbGatewayImpl::inTransaction() const
{
    return m_database.inTransaction();
}

bool DbGatewayImpl::runsInnermostTransaction() const
{
    const std::optional<TransactionEventScope> &events = m_database.transaction().events;
    return m_database.inTransaction() && events && TransactionEventScope::current() == &*events;
}

bool DbGatewayImpl::isClosed() const
{
    return m_database.isClosed();
}

SQLite::Database &DbGatewayImpl::connection()
{
    return m_database.inTransaction() ? joinedConnection() : m_database.openConnection();
}

SQLite::Database &DbGatewayImpl::joinedConnection()
{
    TransactionState &state = m_database.transaction();
    SQLite::Database &db = m_database.openConnection();
    // A statement run now would commit on its own, without the writes SQLite already undid.
    if (state.lost || transactionGone(db)) {
        state.lost = true;
        throw TransactionLostException();
    }
    return db;
}

void DbGatewayImpl::waitForWriteLock(const QString &operation) const
{
    if (m_database.inTransaction())
        return;
    m_database.waitForWriteLock(operation);
}

// Outside a transaction: runs `op` on the cached connection and, when it failed because that
// connection stopped answering, once more on a new opening, so the caller does not see a stale
// connection. The probe is paid only after a failure.
template<typename Op>
auto DbGatewayImpl::onConnection(Op &&op) -> decltype(op(std::declval<DbExecutor &>()))
{
    try {
        DbExecutorImpl executor(m_database);
        return op(executor);
    } catch (...) {
        if (!m_database.dropIfBroken(std::current_exception()))
            throw;
    }
    DbExecutorImpl executor(m_database);
    return op(executor);
}

template<typename Name, typename Op>
auto DbGatewayImpl::write(const char *label, Name &&operationName, Op &&op)
        -> decltype(op(std::declval<DbExecutor &>()))
{
    using Result = decltype(op(std::declval<DbExecutor &>()));
    if (m_database.inTransaction()) {
        // Joins the open transaction: no queue, no tracking, no retry — the transaction as a
        // whole is retried.
        TransactionExecutorImpl executor(joinedConnection(), &m_database.statements());
        return op(executor);
    }
    const QString operation = operationName();
    // Counted before it waits for anything, so a worker's long transaction holding the file
    // sees it asked for and gives way.
    const LocalDatabase::WriteUnderWay underWay(m_database);
    const auto attempt = [&]() -> Result {
        waitForWriteLock(operation);
        return onConnection(op);
    };
    const auto serialized = [&]() -> Result {
        if (m_database.isClosed())
            throw DatabaseClosedException();
        try {
            return m_database.retryOnLock(attempt);
        } catch (...) {
            logGatewayFailure(std::current_exception(), QStringLiteral("sqlite_gateway:write"));
            throw;
        }
    };
    CutoffMaintenanceLock *lock = m_database.cutoffLock();
    if (!lock)
        return serialized();
    LocalDatabase *database = &m_database;
    return lock->drainer().runTrackedWrite(
            serialized,
            [lock, database] { return lock->isIdle() && !database->backupWriteFlag(); },
            [lock] { return lock->phase(); },
            QString::fromLatin1(label),
            operation);
}

template<typename Op>
auto DbGatewayImpl::read(const QString &logContext, Op &&op)
        -> decltype(op(std::declval<DbExecutor &>()))
{
    using Result = decltype(op(std::declval<DbExecutor &>()));
    if (m_database.isClosed())
        return Result();
    try {
        if (m_database.inTransaction()) {
            TransactionExecutorImpl executor(joinedConnection(), &m_database.statements());
            return op(executor);
        }
        return onConnection(op);
    } catch (...) {
        if (!logContext.isEmpty())
            logGatewayFailure(std::current_exception(), logContext);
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

void DbGatewayImpl::rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read)
{
    this->read(QStringLiteral("sqlite_gateway:rawQuery"),
               [&](DbExecutor &e) { e.rawQueryEach(sql, args, read); });
}

RewriteMark DbGatewayImpl::rewriteMark(const QString &table)
{
    return read(QString(),
                [&](DbExecutor &) { return m_database.rewriteMark(table.toStdString()); });
}

qint64 DbGatewayImpl::insert(const QString &table, const Json &values, ConflictAlgorithm conflict)
{
    return write(
            "DbGateway.insert",
            [&]() -> QString { return QStringLiteral("insert:") + table; },
            [&](DbExecutor &e) { return e.insert(table, values, conflict); });
}

int DbGatewayImpl::update(const QString &table,
                          const Json &values,
                          const QString &where,
                          const SqlArgs &whereArgs)
{
    return write(
            "DbGateway.update",
            [&]() -> QString { return QStringLiteral("update:") + table; },
            [&](DbExecutor &e) { return e.update(table, values, where, whereArgs); });
}

int DbGatewayImpl::delete_(const QString &table, const QString &where, const SqlArgs &whereArgs)
{
    return write(
            "DbGateway.delete",
            [&]() -> QString { return QStringLiteral("delete:") + table; },
            [&](DbExecutor &e) { return e.delete_(table, where, whereArgs); });
}

qint64 DbGatewayImpl::rawInsert(const QString &sql, const SqlArgs &args)
{
    return write(
            "DbGateway.rawInsert",
            [] { return QStringLiteral("rawInsert"); },
            [&](DbExecutor &e) { return e.rawInsert(sql, args); });
}

qint64 DbGatewayImpl::rawInsertBound(const std::string &sql, const SqlBinder &bind)
{
    return write(
            "DbGateway.rawInsert",
            [] { return QStringLiteral("rawInsert"); },
            [&](DbExecutor &e) { return e.rawInsertBound(sql, bind); });
}

int DbGatewayImpl::rawUpdate(const QString &sql, const SqlArgs &args)
{
    return write(
            "DbGateway.rawUpdate",
            [] { return QStringLiteral("rawUpdate"); },
            [&](DbExecutor &e) { return e.rawUpdate(sql, args); });
}

int DbGatewayImpl::rawDelete(const QString &sql, const SqlArgs &args)
{
    return write(
            "DbGateway.rawDelete",
            [] { return QStringLiteral("rawDelete"); },
            [&](DbExecutor &e) { return e.rawDelete(sql, args); });
}

void DbGatewayImpl::execute(const QString &sql)
{
    write(
            "DbGateway.execute",
            [] { return QStringLiteral("execute"); },
            [&](DbExecutor &e) {
                e.execute(sql);
                return 0;
            });
}

void DbGatewayImpl::runOutsideTransaction(std::function<void()> write)
{
    if (m_database.inTransaction()) {
        m_database.transaction().afterTransaction.push_back(std::move(write));
        return;
    }
    try {
        write();
    } catch (...) {
        logGatewayFailure(std::current_exception(), QStringLiteral("sqlite_gateway:write"));
    }
}

void DbGatewayImpl::runAfterTransactionWrites()
{
    auto pending = std::move(m_database.transaction().afterTransaction);
    m_database.transaction().afterTransaction.clear();
    for (auto &write : pending) {
        try {
            write();
        } catch (...) {
            logGatewayFailure(std::current_exception(), QStringLiteral("sqlite_gateway:write"));
        }
    }
}

void DbGatewayImpl::runTransaction(const std::function<void()> &body)
{
    if (m_database.inTransaction()) {
        runNested(body);
        return;
    }
    write(
            "DbGateway.transaction",
            [] { return QStringLiteral("transaction"); },
            [&](DbExecutor &) {
                runOutermostAttempt(body);
                return 0;
            });
}

void DbGatewayImpl::runOutermostAttempt(const std::function<void()> &body)
{
    SQLite::Database &db = m_database.openConnection();
    TransactionState &state = m_database.transaction();
    try {
        db.exec("BEGIN IMMEDIATE");
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
    state.depth = 1;
    state.lost = false;
    // A fresh scope per attempt: a body run again after a lock error starts with no events.
    state.events.emplace();
    std::exception_ptr failure;
    try {
        body();
        // A body that caught the failure which ended its transaction must not commit the rest.
        joinedConnection();
        db.exec("COMMIT");
    } catch (...) {
        failure = std::current_exception();
    }
    QList<std::shared_ptr<const DomainEvent>> committed;
    std::vector<std::function<void()>> afterCommit;
    if (failure) {
        db.tryExec("ROLLBACK");
    } else {
        committed = state.events->takeHeld();
        afterCommit = state.events->takeAfterCommit();
    }
    state.depth = 0;
    state.lost = false;
    // The scope ends before anything else runs, so the writes below and whatever the caller
    // does next are no longer taken for part of this transaction.
    state.events.reset();
    // Handed over before the caller continues, so they reach the bus before any later write.
    if (!committed.isEmpty())
        EventPublisher::instance().publishAll(committed);
    TransactionEventScope::runAfterCommit(afterCommit);
    runAfterTransactionWrites();
    if (failure)
        rethrowFailure(failure);
}

void DbGatewayImpl::runNested(const std::function<void()> &body)
{
    TransactionState &state = m_database.transaction();
    SQLite::Database &db = joinedConnection();
    TransactionEventScope *scope = state.events ? &*state.events : nullptr;
    // Events this body publishes belong to this file's transaction, even when it runs from
    // inside another file's.
    TransactionEventScope::Activation active(scope);
    const TransactionEventScope::Mark heldBefore
            = scope ? scope->mark() : TransactionEventScope::Mark {};
    const std::string name = "korvane_sp_" + std::to_string(++state.savepoints);
    try {
        db.exec("SAVEPOINT " + name);
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
    ++state.depth;
    try {
        body();
    } catch (...) {
        --state.depth;
        if (!transactionGone(db)) {
            db.tryExec("ROLLBACK TO " + name);
            db.tryExec("RELEASE " + name);
        }
        // SQLite may have ended the whole transaction (OR ROLLBACK, a full disk): the writes
        // before this body are gone too, and nothing after it may commit in their place.
        if (transactionGone(db))
            state.lost = true;
        // The events a failed nested body held go with its writes.
        if (scope)
            scope->dropSince(heldBefore);
        throw;
    }
    --state.depth;
    joinedConnection();
    try {
        db.exec("RELEASE " + name);
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

} // namespace korvane
