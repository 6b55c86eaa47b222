#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

namespace korvane::cloud_double {

// The double's one SQLite file, `cloud_double.db` in the data folder given on the command line.
// Every tenant's rows carry its company id; nothing here is shared between companies.
class CloudDatabase
{
public:
    explicit CloudDatabase(const QString &folder);

    SQLite::Database &db() { return m_db; }
    // Empties every table (the control's reset of the stored data).
    void wipe();

    // UTC time as ISO-8601 with milliseconds and "Z"; epoch seconds for expiry checks.
    static QString nowText();
    static std::int64_t nowSeconds();

private:
    void createSchema();

    SQLite::Database m_db;
};

} // namespace korvane::cloud_double
