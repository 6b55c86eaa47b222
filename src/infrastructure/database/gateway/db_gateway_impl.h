#pragma once

#include "infrastructure/database/gateway/db_gateway.h"

#include <exception>

namespace korvane {

class LocalDatabase;

// Logs a failed gateway call to the telemetry log under `context`; errors saying the database
// or its connection is closed, or that a transaction gave way to a waiting write, are expected
// and not logged.
void logGatewayFailure(const std::exception_ptr &error, const QString &context);

// A gateway over one database object. Every gateway over the same object shares its one
// transaction, statements and flags (the provider's gateway, the one the start-up builds and the
// audit logger's all write through one sequence); gateways over another file's object see
// nothing of them.
class DbGatewayImpl final : public DbGateway
{
public:
    explicit DbGatewayImpl(LocalDatabase &database);

    Rows query(const QString &table, const QueryOptions &options = {}) override;
    Rows rawQuery(const QString &sql, const SqlArgs &args = {}) override;
    void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read) override;
    qint64 insert(const QString &table,
                  const Json &values,
                  ConflictAlgorithm conflict = ConflictAlgorithm::none) override;
    int update(const QString &table,
               const Json &values,
               const QString &where = {},
               const SqlArgs &whereArgs = {}) override;
    int delete_(const QString &table,
                const QString &where = {},
                const SqlArgs &whereArgs = {}) override;
    qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) override;
    qint64 rawInsertBound(const std::string &sql, const SqlBinder &bind) override;
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override;
    int rawDelete(const QString &sql, const SqlArgs &args = {}) override;
    void execute(const QString &sql) override;

    void runOutsideTransaction(std::function<void()> write) override;
    RewriteMark rewriteMark(const QString &table) override;
    bool inTransaction() const override;
    bool runsInnermostTransaction() const override;
    bool isClosed() const override;
    SQLite::Database &connection() override;

    LocalDatabase &database() const { return m_database; }

protected:
    void runTransaction(const std::function<void()> &body) override;

private:
    // `operationName` gives the name a write outside a transaction is queued and tracked under;
    // a write that joins an open transaction never needs it.
    template<typename Name, typename Op>
    auto write(const char *label, Name &&operationName, Op &&op)
            -> decltype(op(std::declval<DbExecutor &>()));
    template<typename Op>
    auto read(const QString &logContext, Op &&op) -> decltype(op(std::declval<DbExecutor &>()));
    template<typename Op>
    auto onConnection(Op &&op) -> decltype(op(std::declval<DbExecutor &>()));

    // The connection of the open transaction; throws TransactionLostException once SQLite has
    // ended that transaction by itself.
    SQLite::Database &joinedConnection();
    void waitForWriteLock(const QString &operation) const;
    void runOutermostAttempt(const std::function<void()> &body);
    void runNested(const std::function<void()> &body);
    void runAfterTransactionWrites();

    LocalDatabase &m_database;
};

} // namespace korvane
