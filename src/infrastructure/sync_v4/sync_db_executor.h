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

    // Runs `check` the first time `name` is asked for the database this executor reaches, and
    // never again for it once it has succeeded; a failed check fails this call and runs again on
    // the next one (a passing lock error must not disable the outbox for the rest of the run).
    void ensureOnce(const char *name, const std::function<void(DbExecutor &)> &check) const;

private:
    std::unique_ptr<DbExecutor> m_executor;
    // The database file: every gateway reaches the manager's legacy file.
    // The file the checks ran on, asked when a check runs (the gateway opens lazily).
    std::function<QString()> m_databaseKey;
};

// Runs the legacy schema's CREATE ... IF NOT EXISTS statements of the named tables and indexes.
void createSchemaObjects(DbExecutor &executor, std::initializer_list<std::string_view> names);

} // namespace korvane
