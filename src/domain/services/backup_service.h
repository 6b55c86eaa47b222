#pragma once

#include <QCoro/QCoroTask>

namespace korvane {

// Backs the program's databases up. The shell asks for the day's automatic backup at start and
// every four hours; the service does nothing when a backup was already made that calendar day.
class BackupService
{
public:
    virtual ~BackupService() = default;

    // Throws the error of a failed backup.
    virtual QCoro::Task<> autoBackupIfNeeded() = 0;
};

} // namespace korvane
