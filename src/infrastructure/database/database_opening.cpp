#include "infrastructure/database/database_opening.h"

#include "infrastructure/database/database_exceptions.h"
#include "infrastructure/database/database_manager.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/sql_value.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFileInfo>

namespace korvane {
namespace {

int userVersion(SQLite::Database &db)
{
    return db.execAndGet("PRAGMA user_version").getInt();
}

bool hasUserTables(SQLite::Database &db)
{
    return db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                         "LIKE 'sqlite_%'")
                   .getInt()
            > 0;
}

} // namespace

void DatabaseOpening::applyConnectionPragmas(SQLite::Database &db)
{
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA foreign_keys = ON");
}

std::unique_ptr<SQLite::Database> DatabaseOpening::initializeDatabase(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        auto db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->setBusyTimeout(DatabaseManager::busyTimeoutMs());
        applyConnectionPragmas(*db);

        const int version = userVersion(*db);
        if (version > kLegacySchemaVersion) {
            throw IncompatibleDatabaseSchemaException(
                    QStringLiteral("Veritabanı şema sürümü (%1) bu uygulamanın desteklediği "
                                   "sürümden (%2) yeni.")
                            .arg(version)
                            .arg(kLegacySchemaVersion));
        }
        if (version == 0 && !hasUserTables(*db)) {
            // A new file gets the whole schema at once, so a crash mid-way leaves an empty file
            // that the next start creates again.
            SQLite::Transaction txn(*db, SQLite::TransactionBehavior::EXCLUSIVE);
            DatabaseSchema::createAll(*db);
            db->exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
            txn.commit();
        } else if (version < kLegacySchemaVersion) {
            throw IncompatibleDatabaseSchemaException(
                    QStringLiteral("Veritabanı şema sürümü (%1) yükseltilemiyor.").arg(version));
        }
        return db;
    } catch (const AppError &) {
        throw;
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

} // namespace korvane
