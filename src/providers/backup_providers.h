#pragma once

#include "domain/services/backup_service.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"

namespace korvane {

// Stands in until the backup service exists: it refuses, so the shell's failure path runs and
// no backup is ever pretended.
class UnavailableBackupService final : public BackupService
{
public:
    static QString refusal() { return QStringLiteral("Otomatik yedekleme henüz kullanılamıyor."); }

    QCoro::Task<> autoBackupIfNeeded() override
    {
        throw StateError(refusal());
        co_return;
    }
};

inline const Provider<BackupService> backupServiceProvider {
    "backupServiceProvider",
    [](Ref &) -> std::shared_ptr<BackupService> {
        return std::make_shared<UnavailableBackupService>();
    }
};

} // namespace korvane
