#pragma once

#include "infrastructure/database/db_gateway.h"

namespace korvane {

class DatabaseManager;

// Every gateway object shares the process-wide transaction state, so the provider's gateway,
// the one the start-up builds and the audit logger's all write through one sequence.
class DbGatewayImpl final : public DbGateway
{
public:
    explicit DbGatewayImpl(DatabaseManager &manager);

    Rows query(const QString &table, const QueryOptions &options = {}) override;
    Rows rawQuery(const QString &sql, const SqlArgs &args = {}) override;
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
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override;
    int rawDelete(const QString &sql, const SqlArgs &args = {}) override;
    void execute(const QString &sql) override;

    void runOutsideTransaction(std::function<void()> write) override;
    bool inTransaction() const override;
    static bool isTransactionOpen();

protected:
    void runTransaction(const std::function<void()> &body) override;

private:
    template<typename Op>
    auto write(const char *label, const QString &operation, Op &&op)
            -> decltype(op(std::declval<DbExecutor &>()));
    template<typename Op>
    Rows read(const QString &logContext, Op &&op);
    template<typename Op>
    auto onConnection(Op &&op) -> decltype(op(std::declval<DbExecutor &>()));

    void waitForWriteLock(const QString &operation) const;
    void runOutermostAttempt(const std::function<void()> &body);
    void runNested(const std::function<void()> &body);

    DatabaseManager &m_manager;
};

} // namespace korvane
