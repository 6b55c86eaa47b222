#pragma once

// The one handle through which Core Next reaches its SQLite file `korvane_core_v2.db`: it opens
// the file with its connection settings, creates the schema on a new file, upgrades an older Core
// Next file behind a copy that is put back when the upgrade fails, refuses files of the legacy
// schema, and runs reads and synchronous transactions on its one connection.

#include "domain/events/transaction_event_scope.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_executor.h"
#include "infrastructure/database/gateway/local_database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

// Core Next's own exception of this name; its text form is the legacy namesake's.
class IncompatibleDatabaseSchemaException : public korvane::IncompatibleDatabaseSchemaException
{
public:
    using korvane::IncompatibleDatabaseSchemaException::IncompatibleDatabaseSchemaException;
};

class CoreAppDatabase
{
public:
    static constexpr int kSchemaVersion = 7;

    // Wraps a connection its caller opened (the migration hands its own).
    explicit CoreAppDatabase(std::unique_ptr<SQLite::Database> db);
    ~CoreAppDatabase();
    CoreAppDatabase(const CoreAppDatabase &) = delete;
    CoreAppDatabase &operator=(const CoreAppDatabase &) = delete;

    // Without a path: the program's file in the databases folder, and every such call while the
    // path stays the same hands back the one open handle, so the process keeps one read-write
    // connection to it. A custom path, or ":memory:", opens a new handle each time. Throws
    // IncompatibleDatabaseSchemaException for a legacy file, or SQLite's error of the opening or
    // the upgrade (after the pre-upgrade copy was put back).
    static std::shared_ptr<CoreAppDatabase> open(const std::optional<QString> &inMemoryOrCustomPath
                                                 = std::nullopt);
    // Forgets the process's handle for the default path (tests, a reset of the files).
    static void forgetDefaultHandle();
    static QString defaultPath();

    SQLite::Database &targetDb() { return *m_db; }
    // Reads and plain statements on the connection, outside any transaction.
    DbExecutor &executor() { return *m_executor; }
    Rows query(const QString &table, const QueryOptions &options = {});

    // Runs `body` in one transaction on the connection and returns what it returns; any failure
    // rolls the whole transaction back and reaches the caller. A call made while a transaction
    // is open joins it inside a savepoint: when the enclosing body catches its failure, only the
    // nested body's writes and events are undone. Domain events published inside are handed to
    // the bus after the outermost commit and dropped on rollback. Nothing may wait inside `body`.
    template<typename Body>
    auto transaction(Body &&body) -> decltype(body(std::declval<DbExecutor &>()));

    // A transaction that writes for the program (a sale, a refund, a repository change): refused
    // with CutoffMaintenanceActiveException while the cut-off maintenance lock is not idle.
    template<typename Body>
    auto writeTransaction(const QString &operation, Body &&body)
            -> decltype(body(std::declval<DbExecutor &>()));

    static void assertWritePermitted(const QString &operation);

private:
    void runTransaction(const std::function<void()> &body);
    void runOutermost(const std::function<void()> &body);
    void runNested(const std::function<void()> &body);
    // A statement of the transaction itself (BEGIN, COMMIT, SAVEPOINT, RELEASE), prepared once.
    void exec(const std::string &sql);
    // SQLite ended the transaction by itself (OR ROLLBACK, a full disk) while a body ran.
    bool transactionGone() const;
    void rollback() noexcept;

    std::unique_ptr<SQLite::Database> m_db;
    StatementCache m_statements;
    std::unique_ptr<DbExecutor> m_executor;
    // 0: none open; 1: the outermost body runs; more: nested bodies inside savepoints.
    int m_depth = 0;
    // The transaction was lost under a nested body: nothing of the rest may commit.
    bool m_lost = false;
    std::optional<TransactionEventScope> m_events;
};

template<typename Body>
auto CoreAppDatabase::transaction(Body &&body) -> decltype(body(std::declval<DbExecutor &>()))
{
    using Result = decltype(body(std::declval<DbExecutor &>()));
    if constexpr (std::is_void_v<Result>) {
        runTransaction([&] { body(*m_executor); });
    } else {
        std::optional<Result> result;
        runTransaction([&] { result.emplace(body(*m_executor)); });
        return std::move(*result);
    }
}

template<typename Body>
auto CoreAppDatabase::writeTransaction(const QString &operation, Body &&body)
        -> decltype(body(std::declval<DbExecutor &>()))
{
    assertWritePermitted(operation);
    return transaction(std::forward<Body>(body));
}

} // namespace korvane::core_next
