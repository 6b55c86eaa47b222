#pragma once

#include "domain/services/backup_service.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

struct BackupState
{
    QList<BackupFileInfo> backupFiles;
    // The text of the last failure; none once another operation began.
    std::optional<QString> errorMessage;

    // The list is kept when none is given; the error is cleared when none is given.
    BackupState copyWith(std::optional<QList<BackupFileInfo>> files = std::nullopt,
                         std::optional<QString> error = std::nullopt) const;
};

// What the screens ask of the backup service. The service is read from the container on every
// call, so a holder outliving a rebuilt service never reaches the old one. Every failure but a
// share's is published as the error text and thrown on to the caller.
class BackupController : public StateNotifier<BackupState>
{
public:
    explicit BackupController(Ref ref);

    QList<BackupFileInfo> getBackupFiles();
    // The new backup's path; the list is read again afterwards.
    QCoro::Task<QString> backupDatabase();
    QCoro::Task<> restoreDatabase(QString path);
    QCoro::Task<> shareBackup(QString path);

private:
    std::shared_ptr<IBackupService> service();
    void publishFailure(const std::exception_ptr &error);

    Ref m_ref;
};

extern const Provider<BackupController> backupControllerProvider;

} // namespace korvane
