#pragma once

// The one-time move of a workstation from the legacy database to Core Next: the legacy file is
// proven sound, copied aside and the copy verified, the migration runner fills the Core Next
// file, reconciliation proves the copy equal to the legacy file, and every step is recorded in
// a persisted state so that a cut-off or failed attempt is known at the next start.

#include "core_next/infrastructure/migration/migration_runner.h"
#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {
class LocalDatabase;
class Preferences;
} // namespace korvane

namespace korvane::core_next {

class CoreAppDatabase;

enum class CoreNextMigrationState {
    notStarted,
    backupInProgress,
    migrationInProgress,
    verificationInProgress,
    completed,
    failedRecoverable,
    failedBlocked,
};

// The stored name ("not_started", …); absent or unknown text reads as notStarted.
QString coreNextMigrationStateValue(CoreNextMigrationState state);
CoreNextMigrationState coreNextMigrationStateFromString(const std::optional<QString> &stored);

enum class MigrationStage {
    sourceVerifying,
    backupPreparing,
    dataMigrating,
    reconciliation,
    integrityChecking,
    completed,
    failed,
};
QString migrationStageName(MigrationStage stage);

struct MigrationProgress
{
    MigrationStage stage = MigrationStage::sourceVerifying;
    QString title;
    QString detail;
    double progress = 0; // 0..1

    QString toString() const;
};

class BackupVerificationException : public AppError
{
public:
    using AppError::AppError;
    QString toString() const { return QStringLiteral("BackupVerificationException: ") + message(); }
};

struct BootstrapCoordinatorResult
{
    bool isSuccess = false;
    CoreNextMigrationState state = CoreNextMigrationState::notStarted;
    std::optional<QString> backup;
    std::optional<MigrationReport> report;
    std::optional<QString> error;
    std::optional<QString> errorReference;
    bool skipped = false;

    QString toString() const;
};

class CoreNextBootstrapCoordinator : public std::enable_shared_from_this<CoreNextBootstrapCoordinator>
{
public:
    static inline const QString kStateKey = QStringLiteral("core_next_bootstrap_migration_state");
    static inline const QString kLastErrorKey = QStringLiteral("core_next_migration_last_error");
    static inline const QString kCompletedAtKey = QStringLiteral("core_next_migration_completed_at");
    static inline const QString kBackupPathKey = QStringLiteral("core_next_migration_backup_path");
    // What the legacy file held when its copy was proven equal; a later change makes the copy
    // stale.
    static inline const QString kLegacyStampKey = QStringLiteral("core_next_migration_legacy_stamp");
    static inline const QString kBackupPrefix = QStringLiteral("korvane_pos_migration_backup_");

    struct Dependencies
    {
        // The legacy database object: its path, its GUI-thread connection and its write flag.
        LocalDatabase *legacy = nullptr;
        Preferences *prefs = nullptr;
        MigrationRunner runner;
        // The Core Next file, opened (created or upgraded) as the program opens it.
        std::function<std::shared_ptr<CoreAppDatabase>()> openTarget;
        // Where that file lies, for reading what its copy records; by default the program's.
        QString targetPath;
        // Where the verified copies go; by default "KorvaneBackups" in the documents folder.
        QString backupFolder;
    };

    explicit CoreNextBootstrapCoordinator(Dependencies dependencies);

    CoreNextMigrationState getPersistentState() const;

    // One run; a second call while one runs is answered at once. `forceRetry` migrates again
    // even when the state says completed (a copy the legacy file has moved away from).
    QCoro::Task<BootstrapCoordinatorResult>
    coordinate(std::function<void(const MigrationProgress &)> onProgress, bool forceRetry = false);

    // Whether the proven copy still matches the legacy file (nothing written there since).
    bool isCopyCurrent() const;
    // Whether the Core Next file holds a copy made by the copy's current rules.
    bool isCopyByCurrentRules() const;
    // Makes the move due again at this start, `note` recorded as the last error.
    void markCopyDue(const QString &note);
    // The stamp of the legacy file as it is now.
    static QString legacyStamp(const QString &legacyPath);

    static bool isCoordinating();

private:
    struct Run;
    QCoro::Task<BootstrapCoordinatorResult> run(std::shared_ptr<Run> run, bool forceRetry);
    void setPersistentState(CoreNextMigrationState state,
                            const std::optional<QString> &error = std::nullopt);

    Dependencies m_deps;
};

} // namespace korvane::core_next
