#pragma once

#include "infrastructure/database/gateway/db_executor.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane {

class DbGateway;

// What the outbox and the quarantine run their statements on: the gateway (so a call made inside
// `DbGateway::transaction` joins it, and a call outside is a serialised write) or the legacy
// connection itself (the sync cycle, which has asked the write lock already and wraps its steps
// in its own lock retry; on a raw connection every call goes straight to it).
//
// Converts implicitly from both, so callers hand over whatever they hold.
class SyncDbExecutor
{
public:
    SyncDbExecutor(DbGateway &gateway); // NOLINT(google-explicit-constructor)
    SyncDbExecutor(SQLite::Database &database); // NOLINT(google-explicit-constructor)
    ~SyncDbExecutor();
    SyncDbExecutor(const SyncDbExecutor &) = delete;
    SyncDbExecutor &operator=(const SyncDbExecutor &) = delete;

    DbExecutor &operator*() const { return *m_executor; }
    DbExecutor *operator->() const { return m_executor.get(); }

    // Runs `check` the first time `name` is asked on the connection this executor reaches, and
    // never again on that connection once it has succeeded; a failed check fails this call and
    // runs again on the next one (a passing lock error must not disable the outbox for the rest
    // of the run). A connection opened later — after a restore, a reopening — checks anew, even
    // where it lands at the address of one closed before.
    void ensureOnce(const char *name, const std::function<void(DbExecutor &)> &check) const;
    // Lets the connection's passed checks go, so the next ensureOnce runs them again: for a
    // statement that failed on what a check looked at (a table dropped or rebuilt since).
    void forgetChecks() const;

private:
    std::unique_ptr<DbExecutor> m_executor;
    // The connection the checks run on, asked when one is needed (the gateway opens lazily).
    std::function<SQLite::Database &()> m_connection;
};

// Runs the legacy schema's CREATE ... IF NOT EXISTS statements of the named tables and indexes.
void createSchemaObjects(DbExecutor &executor, std::initializer_list<std::string_view> names);

} // namespace korvane
