#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

namespace korvane {

// One backup file of the backups folder, as the backup screen lists it.
struct BackupFileInfo
{
    QString path;
    qint64 sizeBytes = 0;
    QDateTime lastModified;
};

// Backs the program's two databases up into the backups folder, lists and shares those copies,
// and restores one over its live database. The shell asks for the day's automatic backup at start
// and every four hours; the service does nothing when a backup was already made that day.
class IBackupService
{
public:
    virtual ~IBackupService() = default;

    // Throws the error of a failed backup.
    virtual QCoro::Task<> autoBackupIfNeeded() = 0;
    // The path of the new legacy copy (the Core Next copy's when only that file exists).
    virtual QCoro::Task<QString> backupDatabase() = 0;
    // Newest first.
    virtual QList<BackupFileInfo> getBackupFiles() = 0;
    // True on success; every failure is thrown with its Turkish message.
    virtual QCoro::Task<bool> restoreDatabase(QString path) = 0;
    virtual QCoro::Task<> shareBackup(QString path) = 0;
};

} // namespace korvane
