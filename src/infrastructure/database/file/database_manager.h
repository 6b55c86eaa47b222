#pragma once

#include "infrastructure/database/gateway/local_database.h"

#include <QString>

#include <memory>

namespace SQLite {
class Database;
}

namespace korvane {

// Where the program's database files live, and the program's one legacy database object
// `korvane_pos.db`, which the container hands to every gateway. Tests make database objects of
// their own and need nothing of this.
class DatabaseManager
{
public:
    static DatabaseManager &instance();

    // The folder "databases" in the application-support folder (or the folder set for tests).
    QString getDatabasesPath() const;
    QString getLegacyDatabasePath() const;
    QString getCoreNextDatabasePath() const;

    // Points the program's files at another databases folder (a second workstation on one
    // machine, tests of the whole program); an empty text returns to the default. Forgets the
    // open connection.
    void setDatabasesPathOverride(const QString &folder);

    // The program's legacy database; its path follows the databases folder.
    LegacyDatabase &database() { return m_legacy; }

    // A new read-only connection to another SQLite file; the caller owns it.
    static std::unique_ptr<SQLite::Database> openDatabaseConnection(const QString &path);

    // Closes `database` (it stays closed) and deletes its file with its companions, both safety
    // copies and the copies a restore leaves. Files moved aside as damaged stay.
    static void resetDatabase(LocalDatabase &database);

private:
    DatabaseManager();
    ~DatabaseManager();

    QString m_pathOverride;
    LegacyDatabase m_legacy;
};

} // namespace korvane
