#pragma once

#include <QString>

#include <memory>

namespace SQLite {
class Database;
}

namespace korvane {

// Opens the legacy database file at `path`, creating it at the current schema version when it is
// new. The connection comes back with WAL, synchronous FULL and foreign keys on.
class DatabaseOpening
{
public:
    static std::unique_ptr<SQLite::Database> initializeDatabase(const QString &path);

    // The pragmas every read-write connection of ours runs first.
    static void applyConnectionPragmas(SQLite::Database &db);
};

} // namespace korvane
