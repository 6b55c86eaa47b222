/*
 * Runs backup operations for the screens and publishes the list of backups together with the text
 * of the last failure. Listing, backing up and restoring each begin by clearing the old error, and
 * on failure publish the new one and throw it on. Sharing leaves the state alone.
 */
#include "providers/backup/backup_controller.h"

#include "platform/errors/diagnostics.h"
#include "providers/backup/backup_providers.h"

#include <QCoro/QCoroTask>

namespace korvane {

BackupState BackupState::copyWith(std::optional<QList<BackupFileInfo>> files,
                                  std::optional<QString> error) const
{
    // The error is never carried over. From three files and an error, copyWith() gives the three
    // files and no error, while a given empty list does replace them, since only an absent one
    // means "keep".
    return { files ? std::move(*files) : backupFiles, std::move(error) };
}

BackupController::BackupController(Ref ref)
    : StateNotifier<BackupState>(BackupState {})
    , m_ref(ref)
{ }

std::shared_ptr<IBackupService> BackupController::service()
{
    return m_ref.read(backupServiceProvider);
}

void BackupController::publishFailure(const std::exception_ptr &error)
{
    setState(state().copyWith(std::nullopt, ErrorInfo::from(error).text));
}

QList<BackupFileInfo> BackupController::getBackupFiles()
{
    setState(state().copyWith());
    try {
        QList<BackupFileInfo> files = service()->getBackupFiles();
        setState(state().copyWith(files));
        return files;
    } catch (...) {
        publishFailure(std::current_exception());
        throw;
    }
}

QCoro::Task<QString> BackupController::backupDatabase()
{
    setState(state().copyWith());
    QString path;
    try {
        // The local pointer keeps this service in existence across the wait, even if the container
        // builds another one meanwhile.
        const std::shared_ptr<IBackupService> backups = service();
        auto running = backups->backupDatabase();
        path = co_await running;
    } catch (...) {
        publishFailure(std::current_exception());
        throw;
    }
    // Stands outside the try block because getBackupFiles publishes its own failure; inside, the
    // same failure would be published twice.
    getBackupFiles();
    co_return path;
}

QCoro::Task<> BackupController::restoreDatabase(QString path)
{
    setState(state().copyWith());
    try {
        const std::shared_ptr<IBackupService> backups = service();
        auto restoring = backups->restoreDatabase(path);
        co_await restoring;
    } catch (...) {
        publishFailure(std::current_exception());
        throw;
    }
    // Publishes the list as it was; a restore does not read it again.
    setState(state().copyWith());
}

QCoro::Task<> BackupController::shareBackup(QString path)
{
    const std::shared_ptr<IBackupService> backups = service();
    auto sharing = backups->shareBackup(path);
    co_await sharing;
}

const Provider<BackupController> backupControllerProvider {
    "backupControllerProvider",
    [](Ref &ref) {
        return std::make_shared<BackupController>(ref);
    }
};

} // namespace korvane
