/*
 * Builds the backup service from the open database, the preferences, the file sharer and a set of
 * options. The two database paths are given as functions, so they are looked up when the service
 * asks for them, whereas the backups folder is settled once, when the service is built.
 */
#include "providers/backup/backup_providers.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "infrastructure/backup/backup_service.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/paths/app_paths.h"

namespace korvane {

const Provider<IBackupService> backupServiceProvider {
    "backupServiceProvider",
    [](Ref &ref) -> std::shared_ptr<IBackupService> {
        BackupService::Options options;
        options.legacyPath = [] {
            return DatabaseManager::instance().getLegacyDatabasePath();
        };
        options.coreNextPath = [] {
            return core_next::CoreAppDatabase::defaultPath();
        };
        options.backupsFolder
                = QDir(AppPaths::documents()).filePath(QStringLiteral("KorvaneBackups"));
        // Gives the service a way to drop the default Core Next handle without holding that handle
        // itself.
        options.releaseCoreNext = [] {
            core_next::CoreAppDatabase::forgetDefaultHandle();
        };
        return std::make_shared<BackupService>(*ref.read(databaseProvider),
                                               ref.read(sharedPreferencesProvider),
                                               ref.read(fileSharerProvider),
                                               std::move(options));
    }
};

} // namespace korvane
