// Restores a backup over one legacy database and ends the process on the spot when the restore
// reaches the named step, as a power cut there would, for the test that then starts the program
// again over what is left.
//
//   korvane_backup_restore_driver <legacy database> <backup file> <step>
//
// Exits with 3 when it stopped at the step, 0 when the restore ended before reaching it, 1 when
// the restore failed.
#include "infrastructure/backup/backup_service.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/prefs/in_memory_preferences.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <cstdio>

#include <unistd.h>

namespace {

QCoro::Task<int> restoreDriverRun(korvane::BackupService &service, QString backup)
{
    try {
        auto restoring = service.restoreDatabase(backup);
        co_await restoring;
        co_return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "restore failed: %s\n", error.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: korvane_backup_restore_driver <database> <backup> <step>\n");
        return 2;
    }
    const QString legacyPath = args[1];
    const QString stop = args[3];
    const QDir folder = QFileInfo(legacyPath).absoluteDir();

    korvane::LegacyDatabase legacy(legacyPath);
    legacy.getDatabase();
    korvane::BackupService::Options options;
    options.legacyPath = [legacyPath] { return legacyPath; };
    options.coreNextPath = [folder] { return folder.filePath(QStringLiteral("korvane_core_v2.db")); };
    options.backupsFolder = folder.filePath(QStringLiteral("KorvaneBackups"));
    options.restoreStep = [stop](const QString &step) {
        if (step == stop) {
            std::fflush(nullptr);
            ::_exit(3);
        }
    };
    korvane::BackupService service(legacy, std::make_shared<korvane::InMemoryPreferences>(),
                                   nullptr, options);
    const int result = QCoro::waitFor(restoreDriverRun(service, args[2]));
    // The restore's workers end before the process does: a pool thread still winding down at
    // exit leaves its thread data to the leak check, which then fails the run.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
