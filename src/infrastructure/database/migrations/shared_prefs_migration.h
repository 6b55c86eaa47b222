#pragma once

#include <QStringList>

namespace SQLite {
class Database;
}

namespace korvane {

class Preferences;

// Before schema version 22 nine shop options and the plain audit log lived in the preference
// store. This copies them into the `settings` row and `audit_logs`. It never fails: an error ends
// it with a console line and the upgrade goes on.
//
// It removes nothing from the store. The database writes belong to the upgrade's transaction,
// which may still roll back; the keys it returns are those whose values are now in the database,
// for the caller to remove once the upgrade has committed. Keys whose values found no place (a
// file without a `settings` row) are not among them and stay in the store.
class SharedPrefsMigration
{
public:
    static QStringList migrateSharedPrefsToSqlite(SQLite::Database &db, const Preferences &prefs);
};

} // namespace korvane
