/*
 * Records the SQL text of statements as SQLite starts them, through a trace callback that lives as
 * long as the object.
 */
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace korvane::test {

// The statements SQLite runs on the manager's connection while it lives.
struct StatementTrace
{
    explicit StatementTrace(SQLite::Database &db)
        : handle(db.getHandle())
    {
        // SQLite keeps this object's address, so it must not move. A connection has one trace
        // callback: a second trace replaces the first.
        sqlite3_trace_v2(
                handle,
                SQLITE_TRACE_STMT,
                [](unsigned, void *self, void *, void *sql) {
                    static_cast<StatementTrace *>(self)->statements.emplace_back(
                            static_cast<const char *>(sql));
                    return 0;
                },
                this);
    }
    ~StatementTrace() { sqlite3_trace_v2(handle, 0, nullptr, nullptr); }
    sqlite3 *handle;
    std::vector<std::string> statements;
};

} // namespace korvane::test
