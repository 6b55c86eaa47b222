/*
 * Works out where the database files lie and holds the one LegacyDatabase of the program. Its file
 * paths come from getDatabasesPath, so a new override moves them together;
 * setDatabasesPathOverride resets the legacy object before it changes the folder. resetDatabase
 * and openDatabaseConnection use none of that state and work on what they are given.
 */
#include "infrastructure/database/file/database_manager.h"

#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/gateway/sql_value.h"
#include "platform/paths/app_paths.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>

namespace korvane {

DatabaseManager &DatabaseManager::instance()
{
    static DatabaseManager manager;
    return manager;
}

// The path is handed over as a function, so it can follow the current override. m_pathOverride is
// declared before m_legacy and so exists before the function can be called.
DatabaseManager::DatabaseManager()
    : m_legacy([this] { return getLegacyDatabasePath(); })
{ }

DatabaseManager::~DatabaseManager() = default;

QString DatabaseManager::getDatabasesPath() const
{
    if (!m_pathOverride.isEmpty())
        return m_pathOverride;
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("databases"));
}

QString DatabaseManager::getLegacyDatabasePath() const
{
    return QDir(getDatabasesPath()).filePath(QStringLiteral("korvane_pos.db"));
}

QString DatabaseManager::getCoreNextDatabasePath() const
{
    return QDir(getDatabasesPath()).filePath(QStringLiteral("korvane_core_v2.db"));
}

void DatabaseManager::setDatabasesPathOverride(const QString &folder)
{
    m_legacy.reset();
    m_legacy.takeLastRecovery();
    m_pathOverride = folder;
}

void DatabaseManager::resetDatabase(LocalDatabase &owner)
{
    // Closed first, because Windows can refuse to delete a file that is still open.
    owner.close();
    const QString database = owner.path();
    QStringList files = DatabaseFiles::withCompanions(database);
    files << DatabaseFiles::withCompanions(DatabaseFiles::upgradeBackupPath(database))
          << DatabaseFiles::withCompanions(DatabaseFiles::safeSnapshotPath(database));
    // These bring the list to twelve names: three each for the database and its two safety copies,
    // and three ending in ".bak".
    for (const QString &restoreLeftover : DatabaseFiles::withCompanions(database))
        files << restoreLeftover + QStringLiteral(".bak");
    for (const QString &file : files)
        DatabaseFiles::removeFile(file);
}


std::unique_ptr<SQLite::Database> DatabaseManager::openDatabaseConnection(const QString &path)
{
    try {
        // Without OPEN_CREATE a missing file is an error, not a new empty database.
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY);
        // A worker's own connection: it may wait for a writer longer than the counter would.
        db->tryExec("PRAGMA busy_timeout = 30000");
        // Opening is lazy in SQLite: make an unreadable file fail here, not at the first query.
        db->execAndGet("SELECT COUNT(*) FROM sqlite_master");
        return db;
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

} // namespace korvane
