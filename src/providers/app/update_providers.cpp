/*
 * Assembles the two halves of the self-update, the release manager and the rollback manager. Both
 * get the same shell, the same exit and the path of the running program, so overriding the shell
 * or the exit changes them together. Paths and configuration are taken when each is built.
 */
#include "providers/app/update_providers.h"

#include "config/environment_config.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/paths/app_paths.h"

namespace korvane {

namespace {

// Where the installer puts the new program on this system (the Windows build's
// %ProgramFiles%\Korvane OS\korvaneos.exe).
QString installedExecutablePath()
{
    // A fixed path, so it differs from the running executable when the program is started from
    // elsewhere, such as a build folder.
    return QStringLiteral("/opt/korvane-os/korvaneos");
}

} // namespace

const Provider<SystemShell> updateSystemShellProvider { "updateSystemShellProvider", [](Ref &) {
                                                           return SystemShell::system();
                                                       } };

const Provider<AppExit> appExitProvider { "appExitProvider", [](Ref &) {
                                             return AppExit::system();
                                         } };

const Provider<ReleaseManagerService> releaseManagerServiceProvider {
    "releaseManagerServiceProvider",
    [](Ref &ref) {
        ReleaseManagerService::Options options;
        options.config = EnvironmentConfig::current();
        options.temporaryFolder = AppPaths::temporary();
        options.shell = ref.watch(updateSystemShellProvider);
        options.exit = ref.watch(appExitProvider);
        // Qt can answer this only once the application object exists, so the provider must not be
        // read before that.
        options.runningExecutable = QCoreApplication::applicationFilePath();
        options.installedExecutable = installedExecutablePath();
        return std::make_shared<ReleaseManagerService>(std::move(options));
    }
};

const Provider<RollbackManager> rollbackManagerProvider {
    "rollbackManagerProvider",
    [](Ref &ref) {
        RollbackManager::Options options;
        // Backups go under the application support folder, since the system may clear a temporary
        // one between an update and its rollback.
        options.backupFolder
                = QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("update_backups"));
        options.runningExecutable = QCoreApplication::applicationFilePath();
        DatabaseManager &databases = DatabaseManager::instance();
        // Each entry joins a database path, its backup's file name and the open database object.
        // Core Next has no object to give here, hence the null. The legacy pointer is not an
        // owning one, and watching its provider rebuilds this manager if the database is replaced.
        options.databases = {
            { databases.getLegacyDatabasePath(),
              QStringLiteral("korvane_pos.db.bak"),
              ref.watch(databaseProvider).get() },
            { databases.getCoreNextDatabasePath(),
              QStringLiteral("korvane_core_v2.db.bak"),
              nullptr },
        };
        options.shell = ref.watch(updateSystemShellProvider);
        options.exit = ref.watch(appExitProvider);
        return std::make_shared<RollbackManager>(std::move(options));
    }
};

} // namespace korvane
