#pragma once

#include "domain/services/backup_service.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class FileSharer;
class LocalDatabase;
class Preferences;

// One database copy that passed its integrity check.
struct BackupEntryInfo
{
    QString dbIdentifier; // "legacy" or "core_next"
    QString originalPath;
    QString backupPath;
    qint64 fileSizeBytes = 0;
    QString sha256Hash;
    bool integrityVerified = true;
    QDateTime backedUpAt;

    Json toJson() const;
};

struct DualDatabaseBackupResult
{
    static QString atomicityNotice();

    bool isSuccess = false;
    std::optional<BackupEntryInfo> legacyBackup;
    std::optional<BackupEntryInfo> coreNextBackup;
    std::optional<QString> manifestPath;
    std::optional<QString> errorMessage;
    std::optional<QString> failedDatabase;
    std::optional<QString> failedStep;
    QString atomicityLimitationNotice = atomicityNotice();

    Json toJson() const;
};

// Checked copies of the legacy and the Core Next database in the backups folder, and restores
// with a rollback.
//
// A copy is always a consistent snapshot taken on a connection of its own off the GUI thread
// (VACUUM INTO, SQLite's online backup where that is refused), never a raw copy of a live file,
// so sales go on while it runs. A restore copies and checks the backup beside the live file first
// and then swaps by renames in one synchronous step, with the legacy database closed and the
// process's Core Next handle let go, so nothing can reopen either while files move. Only one
// backup or restore runs at a time.
class BackupService final : public IBackupService
{
public:
    struct Options
    {
        std::function<QString()> legacyPath;
        std::function<QString()> coreNextPath;
        QString backupsFolder;
        // Lets the process's Core Next handle go before its file is swapped.
        std::function<void()> releaseCoreNext;
        // Test seams: refuse VACUUM INTO; hear each step of a restore (may throw or exit).
        bool refuseVacuumInto = false;
        std::function<void(const QString &step)> restoreStep;
    };

    BackupService(LocalDatabase &legacy,
                  std::shared_ptr<Preferences> preferences,
                  std::shared_ptr<FileSharer> sharer,
                  Options options);

    static inline const QString kLastBackupDateKey = QStringLiteral("last_backup_date");
    static constexpr qint64 kMinimumBackupBytes = 512;

    QCoro::Task<> autoBackupIfNeeded() override;
    QCoro::Task<QString> backupDatabase() override;
    QCoro::Task<DualDatabaseBackupResult> backupDualDatabases();
    QList<BackupFileInfo> getBackupFiles() override;
    QCoro::Task<bool> restoreDatabase(QString path) override;
    QCoro::Task<> shareBackup(QString path) override;

    // After a restore cut short by a crash between moving the live file aside and moving the
    // restored one in: puts the ".bak" files back where the live file is missing. Run before the
    // database is opened; never throws.
    static void recoverInterruptedRestore(const QString &databasePath);

private:
    QCoro::Task<DualDatabaseBackupResult> runBackup();
    QCoro::Task<bool> runRestore(QString path);
    void stepReached(const QString &step) const;
    void recordAudit(const QString &eventType, const QString &notes) const;

    LocalDatabase &m_legacy;
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<FileSharer> m_sharer;
    Options m_options;
    bool m_running = false;
};

} // namespace korvane
