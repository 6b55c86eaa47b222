#pragma once

#include <string>

namespace SQLite {
class Database;
}

namespace korvane::schema {

// A savepoint that works inside or outside an open transaction: released by commit(), rolled
// back and released when left without it. Schema work that drops before it recreates uses it so
// a failure never leaves the database half rebuilt.
class ScopedSavepoint
{
public:
    ScopedSavepoint(SQLite::Database &db, std::string name);
    ~ScopedSavepoint();
    ScopedSavepoint(const ScopedSavepoint &) = delete;
    ScopedSavepoint &operator=(const ScopedSavepoint &) = delete;

    void commit();

private:
    SQLite::Database &m_db;
    std::string m_name;
    bool m_done = false;
};

} // namespace korvane::schema
