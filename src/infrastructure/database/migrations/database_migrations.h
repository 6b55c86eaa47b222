#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane {

class Preferences;

// What an upgrade leaves for its caller once the upgrade is over.
struct LegacyUpgradeResult
{
    // Preference keys whose values the upgrade copied into the database. They must stay in the
    // store until the upgrade's transaction has committed: after a rollback the next attempt
    // needs them again. removeMigratedPreferences deletes them.
    QStringList migratedPreferenceKeys;
    // Statements the steps tolerated and work they deliberately left undone, one line each.
    QStringList warnings;
};

// The upgrade of an older legacy database (schema version 1 to 61) to the current version.
//
// The numbered steps run in ascending order, each ending with a row in `app_migration_history`;
// then the shop options and audit entries of the preference store and the old printer settings
// move into the database, and the whole current schema is created over the result (every table,
// index, view, seed and trigger a new file has, all idempotent), so an upgraded file lacks
// nothing a new one has. Everything runs in one savepoint inside the caller's transaction
// (normally the opening's exclusive one), or in a transaction of its own when the caller has
// none: an upgrade either completes or leaves the database exactly as it was.
class DatabaseMigrations
{
public:
    // Upgrades from `oldVersion` (1 to 61) to `newVersion` (above it, at most the current
    // version). Fails with the error of the step that could not complete, after undoing
    // everything it did. Foreign keys must not be enforced on the connection: the table rebuilds
    // drop and recreate tables that others refer to, and an enforced key would cascade that drop
    // into the child rows (StateError, nothing touched). `user_version` is left to the caller.
    // A target below the current version runs only the steps up to it and reinstalls the ledger
    // triggers, without the rest of the current schema.
    static LegacyUpgradeResult
    onUpgrade(SQLite::Database &db, int oldVersion, int newVersion, const Preferences &prefs);

    // Removes the migrated preference keys. Call it only after the upgrade has committed. Never
    // throws: a key that cannot be removed is logged and stays (its column already holds it).
    static void removeMigratedPreferences(const LegacyUpgradeResult &result, Preferences &prefs);

    // Whether a step's error only says that what it adds is already there or what it changes is
    // not: the texts "duplicate column", "already exists", "no such table", "no such column", in
    // any letter case.
    static bool isToleratedError(std::string_view message);
};

} // namespace korvane
