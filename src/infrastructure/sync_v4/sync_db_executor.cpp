/*
 * Runs sync statements through one DbExecutor interface, backed either by a DbGateway or directly
 * by a SQLite connection, and remembers which named checks have passed on each connection. A
 * caller asks for a check through ensureOnce, which looks the connection's handle up in one table
 * shared by the whole process, runs the check only if its name is missing there, and records it
 * after it passes. Entries follow the life of the connection, not of the executor, so several
 * executors on one connection share them. Forgetting the checks makes them run again on next use.
 */
#include "infrastructure/sync_v4/sync_db_executor.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/schema/database_schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane {
namespace {

// The gateway's operations behind the executor interface.
class GatewayExecutor final : public DbExecutor
{
public:
    explicit GatewayExecutor(DbGateway &gateway)
        : m_gateway(gateway)
    { }

    Rows query(const QString &table, const QueryOptions &options) override
    {
        return m_gateway.query(table, options);
    }
    Rows rawQuery(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawQuery(sql, args);
    }
    void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read) override
    {
        m_gateway.rawQueryEach(sql, args, read);
    }
    qint64 insert(const QString &table, const Json &values, ConflictAlgorithm conflict) override
    {
        return m_gateway.insert(table, values, conflict);
    }
    int update(const QString &table,
               const Json &values,
               const QString &where,
               const SqlArgs &whereArgs) override
    {
        return m_gateway.update(table, values, where, whereArgs);
    }
    int delete_(const QString &table, const QString &where, const SqlArgs &whereArgs) override
    {
        return m_gateway.delete_(table, where, whereArgs);
    }
    qint64 rawInsert(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawInsert(sql, args);
    }
    qint64 rawInsertBound(const std::string &sql, const SqlBinder &bind) override
    {
        return m_gateway.rawInsertBound(sql, bind);
    }
    int rawUpdate(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawUpdate(sql, args);
    }
    int rawDelete(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawDelete(sql, args);
    }
    void execute(const QString &sql) override { m_gateway.execute(sql); }

private:
    // Borrowed, not owned: the gateway must outlive this executor.
    DbGateway &m_gateway;
};

// The checks that have passed on each open connection, by its handle. The entry of a
// connection goes when SQLite closes it: a marker function registered on it with the first pass
// is destroyed then, so a connection opened later at the same address starts with none.
// Connections of worker threads check too, hence the lock.
struct PassedChecks
{
    std::mutex mutex;
    // Names are copied and compared as text, so a caller's `name` pointer need not outlive the
    // call.
    std::unordered_map<sqlite3 *, std::vector<std::string>> byConnection;
};

PassedChecks &passedChecks()
{
    static PassedChecks checks;
    return checks;
}

// SQLite calls this when the marker is destroyed: at close, but also when the marker is replaced
// or its registration fails. It takes the mutex itself, so that mutex must not be held around a
// close or a registration, or the thread would deadlock.
void closedConnection(void *handle)
{
    PassedChecks &passed = passedChecks();
    const std::lock_guard lock(passed.mutex);
    passed.byConnection.erase(static_cast<sqlite3 *>(handle));
}

// Registration needs a callable body; only the destructor registered beside it matters. SQL that
// does call it gets NULL.
void markerFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_null(context);
}

// Registering another function under this name, with no arguments and the same encoding, would
// replace the marker and drop the connection's record early.
constexpr const char *kChecksMarker = "korvane_checks_passed";

} // namespace

// The connection is asked of the gateway on every use rather than stored, so checks are filed
// under the handle it has at that moment.
SyncDbExecutor::SyncDbExecutor(DbGateway &gateway)
    : m_executor(std::make_unique<GatewayExecutor>(gateway))
    , m_connection([&gateway]() -> SQLite::Database & { return gateway.connection(); })
{ }

SyncDbExecutor::SyncDbExecutor(SQLite::Database &database)
    // The connection's own statements, without the gateway's queue or lock check.
    : m_executor(std::make_unique<TransactionExecutorImpl>(database))
    , m_connection([&database]() -> SQLite::Database & { return database; })
{ }

SyncDbExecutor::~SyncDbExecutor() = default;

// On a fresh connection, "a" runs, registers the marker and is stored; a second "a" returns early;
// "b" runs and is only appended. A check that throws leaves nothing recorded, so the next call
// tries it again.
void SyncDbExecutor::ensureOnce(const char *name,
                                const std::function<void(DbExecutor &)> &check) const
{
    sqlite3 *const handle = m_connection().getHandle();
    PassedChecks &passed = passedChecks();
    bool marked = false;
    {
        const std::lock_guard lock(passed.mutex);
        const auto it = passed.byConnection.find(handle);
        if (it != passed.byConnection.end()) {
            marked = true;
            if (std::find(it->second.begin(), it->second.end(), name) != it->second.end())
                return;
        }
    }
    // The lock is released by now, so a slow check doesn't hold up other connections.
    check(*m_executor);
    // Unmarked, a connection could not tell its close: it checks again next time.
    if (!marked
        && sqlite3_create_function_v2(handle,
                                      kChecksMarker,
                                      0,
                                      SQLITE_UTF8,
                                      handle,
                                      &markerFunction,
                                      nullptr,
                                      nullptr,
                                      &closedConnection)
                != SQLITE_OK)
        return;
    // The entry is created only once the marker is registered, so every entry has a close callback
    // to remove it.
    const std::lock_guard lock(passed.mutex);
    passed.byConnection[handle].emplace_back(name);
}

// Clears the names but keeps the entry, whose presence tells ensureOnce that the marker is already
// registered.
void SyncDbExecutor::forgetChecks() const
{
    sqlite3 *const handle = m_connection().getHandle();
    PassedChecks &passed = passedChecks();
    const std::lock_guard lock(passed.mutex);
    if (const auto it = passed.byConnection.find(handle); it != passed.byConnection.end())
        it->second.clear();
}

// Statements run in the order given, so a table must be named before an index on it.
void createSchemaObjects(DbExecutor &executor, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names) {
        const std::string_view sql = DatabaseSchema::createStatement(name);
        // A string_view need not end in a zero byte, so its size is passed along.
        executor.execute(QString::fromUtf8(sql.data(), qsizetype(sql.size())));
    }
}

} // namespace korvane
