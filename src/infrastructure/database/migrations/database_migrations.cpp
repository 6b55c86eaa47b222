#include "infrastructure/database/migrations/database_migrations.h"

#include "infrastructure/database/migrations/legacy_printing_migration.h"
#include "infrastructure/database/migrations/migration_step.h"
#include "infrastructure/database/migrations/shared_prefs_migration.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/preferences.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>

namespace korvane {
namespace {

using migrations::MigrationRun;

constexpr const char *kCreateHistory = R"sql(
CREATE TABLE IF NOT EXISTS app_migration_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version INTEGER NOT NULL,
  migrated_at TEXT NOT NULL,
  status TEXT NOT NULL,
  error_message TEXT
))sql";

// The upgrade's own unit of work: a savepoint inside the caller's transaction, or a transaction
// of its own when the caller has none. Left without commit() it undoes everything; a transaction
// of its own is rolled back outright, since releasing it after a rollback to its start would
// still commit an (empty) write and touch the file's header.
class UpgradeScope
{
public:
    explicit UpgradeScope(SQLite::Database &db)
        : m_db(db)
        , m_ownTransaction(sqlite3_get_autocommit(db.getHandle()) != 0)
    {
        m_db.exec(m_ownTransaction ? "BEGIN EXCLUSIVE" : "SAVEPOINT korvane_legacy_upgrade");
    }

    ~UpgradeScope()
    {
        if (m_done)
            return;
        // Nothing may escape a destructor; a connection that cannot roll back has nothing left
        // to undo.
        try {
            if (m_ownTransaction) {
                m_db.exec("ROLLBACK");
            } else {
                m_db.exec("ROLLBACK TO korvane_legacy_upgrade");
                m_db.exec("RELEASE korvane_legacy_upgrade");
            }
        } catch (...) {
            qCWarning(lcMigration).noquote() << "Upgrade not rolled back:" << currentErrorText();
        }
    }

    UpgradeScope(const UpgradeScope &) = delete;
    UpgradeScope &operator=(const UpgradeScope &) = delete;

    void commit()
    {
        m_db.exec(m_ownTransaction ? "COMMIT" : "RELEASE korvane_legacy_upgrade");
        m_done = true;
    }

private:
    SQLite::Database &m_db;
    bool m_ownTransaction;
    bool m_done = false;
};

// A column declaration as ALTER TABLE can add it: NOT NULL only together with a default.
std::string addableDeclaration(SQLite::Statement &info)
{
    std::string decl = info.getColumn("type").getString();
    const bool notNull = info.getColumn("notnull").getInt() == 1;
    const SQLite::Column fallback = info.getColumn("dflt_value");
    if (!fallback.isNull())
        decl += (notNull ? " NOT NULL DEFAULT " : " DEFAULT ") + fallback.getString();
    return decl;
}

// Columns the current schema has and the file's tables lack, which no step brings: the early
// history of a file is not fully known. Declarations come from a new schema built in memory by
// our own code, never from the file.
void addMissingColumns(MigrationRun &run)
{
    SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    DatabaseSchema::createTables(reference);
    for (const QString &table : DatabaseSchema::tableNames()) {
        const std::string name = table.toStdString();
        const QStringList present = migrations::columnNames(run.db(), name);
        if (present.isEmpty())
            continue;
        SQLite::Statement info(reference,
                               "SELECT * FROM pragma_table_info(?, 'main') ORDER BY cid");
        info.bind(1, name);
        while (info.executeStep()) {
            const std::string column = info.getColumn("name").getString();
            if (present.contains(QString::fromStdString(column)))
                continue;
            run.db().exec("ALTER TABLE " + name + " ADD COLUMN " + column + ' '
                          + addableDeclaration(info));
            run.warn(QStringLiteral("added %1.%2, which no step had brought")
                             .arg(table, QString::fromStdString(column)));
        }
    }
}

} // namespace

bool DatabaseMigrations::isToleratedError(std::string_view message)
{
    const QString text = QString::fromUtf8(message.data(), qsizetype(message.size())).toLower();
    for (const char *phrase :
         { "duplicate column", "already exists", "no such table", "no such column" }) {
        if (text.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

LegacyUpgradeResult DatabaseMigrations::onUpgrade(SQLite::Database &db,
                                                  int oldVersion,
                                                  int newVersion,
                                                  const Preferences &prefs)
{
    if (oldVersion < 1 || newVersion <= oldVersion || newVersion > kLegacySchemaVersion) {
        throw ArgumentError(QStringLiteral("no upgrade from schema version %1 to %2")
                                    .arg(oldVersion)
                                    .arg(newVersion));
    }
    if (db.execAndGet("PRAGMA foreign_keys").getInt() != 0) {
        throw StateError(QStringLiteral(
                "the upgrade needs foreign keys off: its table rebuilds would delete child rows"));
    }

    MigrationRun run(db);
    LegacyUpgradeResult result;
    try {
        UpgradeScope scope(db);
        db.exec(kCreateHistory);
        // The steps rewrite ledger rows that the triggers would refuse or count into balances.
        DatabaseTriggers::dropTriggers(db);

        for (const auto block : { migrations::stepsV2ToV30(),
                                  migrations::stepsV31ToV49(),
                                  migrations::stepsV50Plus() })
            migrations::runSteps(run, block, oldVersion, newVersion);

        if (oldVersion < 22)
            result.migratedPreferenceKeys
                    = SharedPrefsMigration::migrateSharedPrefsToSqlite(db, prefs);
        if (oldVersion < 47 && newVersion >= 47)
            LegacyPrintingMigration::migratePrintingDevicesAndRoutes(db);

        if (newVersion >= kLegacySchemaVersion) {
            // The file becomes what a new one is: every table, index, view, seed and trigger.
            addMissingColumns(run);
            DatabaseSchema::createAll(db);
        } else {
            DatabaseTriggers::createTriggers(db);
        }
        scope.commit();
    } catch (const std::exception &error) {
        qCWarning(lcMigration).noquote() << QStringLiteral("Upgrade from version %1 to %2 "
                                               "failed and was undone: %3")
                                        .arg(oldVersion)
                                        .arg(newVersion)
                                        .arg(QString::fromUtf8(error.what()));
        throw;
    }
    result.warnings = run.warnings();
    return result;
}

void DatabaseMigrations::removeMigratedPreferences(const LegacyUpgradeResult &result,
                                                   Preferences &prefs)
{
    for (const QString &key : result.migratedPreferenceKeys) {
        try {
            prefs.remove(key);
        } catch (const std::exception &error) {
            qCWarning(lcMigration).noquote() << QStringLiteral("Could not remove the "
                                                   "migrated preference %1: %2")
                                            .arg(key, QString::fromUtf8(error.what()));
        }
    }
}

} // namespace korvane
