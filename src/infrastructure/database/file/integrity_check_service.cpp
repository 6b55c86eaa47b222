/*
 * Diagnoses the open database and the working folders, and on request puts a backup in place of a
 * damaged database file. The repair is a chain: proposeRepair examines the file and picks a
 * backup, attemptDatabaseRepair waits for the user's answer, and restoreBackup swaps the files and
 * undoes the swap if the restored copy fails. A refusal at any step is logged and comes out as
 * false. Diagnostics and repair share the manager's connection, which is closed before the
 * database file is moved.
 */
#include "infrastructure/database/file/integrity_check_service.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/file/database_file_checks.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace korvane {
namespace {

void integrityLogLine(const QString &line)
{
    qCWarning(lcDatabase).noquote() << line;
}

QString integrityErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A copy that may take the database's place: sound by SQLite's own check, of a version this
// program opens, and not a Core Next file.
bool isRestorable(const QString &path)
{
    const DatabaseFileCheck check = DatabaseFileChecks::checkDatabaseFile(path);
    return check.isSound() && check.version <= kLegacySchemaVersion
            && !DatabaseFileChecks::isCoreNextDatabase(path);
}

} // namespace

IntegrityCheckService::Folders IntegrityCheckService::Folders::standard()
{
    return { AppPaths::applicationSupport(),
             AppPaths::temporary(),
             QDir(AppPaths::documents()).filePath(QStringLiteral("KorvaneBackups")) };
}

IntegrityCheckService::IntegrityCheckService(LocalDatabase &manager, Folders folders)
    : m_manager(manager)
    , m_folders(std::move(folders))
{ }

// The folders are checked whatever the database check finds, so one report can show both kinds of
// trouble, database issues first.
IntegrityReport IntegrityCheckService::runDiagnostics()
{
    IntegrityReport report;
    checkDatabase(report);
    checkFileSystem(report);
    return report;
}

// Foreign key violations and a stuck bypass flag become issues without failing databasePass. An
// exception anywhere in the body sets it to false, even after the integrity check has passed.
void IntegrityCheckService::checkDatabase(IntegrityReport &report)
{
    try {
        SQLite::Database &db = m_manager.getDatabase();
        // Right after the opening the connection has just passed the same full integrity check
        // (writes through SQLite cannot break the file's structure): the start does not read the
        // whole file twice. Foreign keys are checked again, as a write without them can break them.
        if (m_manager.takeOpeningIntegrityPassed()) {
            report.databasePass = true;
        } else {
            const QString answer = DatabaseFileChecks::integrityCheck(db);
            report.databasePass = answer == QLatin1String("ok");
            if (!report.databasePass)
                report.issues << QStringLiteral("Database integrity check failed: ") + answer;
        }

        const ForeignKeyFinding foreignKeys = DatabaseFileChecks::foreignKeyCheck(db);
        const int violations = foreignKeys.violations;
        if (violations > 0) {
            // Sorted so that the same violations give the same text whatever order the tables were
            // found in.
            QStringList names = foreignKeys.tables;
            names.sort();
            report.issues << QStringLiteral("Foreign key synchronization anomalies detected: %1 "
                                            "row violations (%2)")
                                     .arg(violations)
                                     .arg(names.join(QStringLiteral(", ")));
            Json fields = Json::object();
            fields["violation_count"] = violations;
            fields["tables"] = names;
            fields["timestamp"] = json::toIso8601(Clock::instance().nowUtc());
            TelemetryService::instance().logStructured(
                    QStringLiteral("database_foreign_key_anomaly"), LogLevel::warning, fields);
        }

        SQLite::Statement bypass(db, "SELECT active FROM ledger_bypass_flag LIMIT 1");
        if (bypass.executeStep() && bypass.getColumn(0).getInt() == 1) {
            // Ends the read before the table is written, so the unfinished SELECT does not hold
            // its read lock during the update.
            bypass.reset();
            DbGatewayImpl(m_manager).rawUpdate(
                    QStringLiteral("UPDATE ledger_bypass_flag SET active = 0"));
            report.issues << QStringLiteral("Ledger bypass flag was left active (1). "
                                            "Automatically restored to 0 for security.");
            Json fields = Json::object();
            fields["timestamp"] = json::nowIso8601();
            fields["message"] = "Bypass flag was stuck at 1 on startup; reset to 0.";
            TelemetryService::instance().logStructured(
                    QStringLiteral("ledger_bypass_flag_repaired"), LogLevel::critical, fields);
        }

        // The value is not used. Preparing the statement throws if the table or the column is
        // missing, and that turns into a failed check; a settings table without rows passes.
        SQLite::Statement settings(db, "SELECT admin_pin_code FROM settings LIMIT 1");
        settings.executeStep();
    } catch (const std::exception &error) {
        report.databasePass = false;
        report.issues << QStringLiteral("Could not open or read database: ") + integrityErrorText(error);
    }
}

// isDir() is also false for a plain file at the path. Each folder is tested on its own, so both
// can be reported. The backups folder is not part of the check.
void IntegrityCheckService::checkFileSystem(IntegrityReport &report) const
{
    report.fileSystemPass = QFileInfo(m_folders.applicationSupport).isDir();
    if (!report.fileSystemPass)
        report.issues << QStringLiteral("App support directory is missing");
    if (!QFileInfo(m_folders.temporary).isDir()) {
        report.issues << QStringLiteral("Temporary cache directory is missing");
        report.fileSystemPass = false;
    }
}

// Returns the first usable backup, or an empty string. QDir::Time puts the latest file in front,
// and the upgrade backup comes last whatever its age. If Tuesday's backup is damaged and Monday's
// is sound, Tuesday's is logged and skipped and Monday's is returned before the upgrade backup is
// looked at.
QString IntegrityCheckService::repairSource(const QString &database) const
{
    QStringList candidates;
    const QDir backups(m_folders.backups);
    if (backups.exists()) {
        const QFileInfoList found = backups.entryInfoList(
                { QStringLiteral("korvane_pos_backup_*.db") }, QDir::Files, QDir::Time);
        // An unreadable folder gives an empty list too; the log line tells it apart from a folder
        // that simply has no backups.
        if (found.isEmpty() && !backups.isReadable())
            integrityLogLine(QStringLiteral("KorvaneBackups taraması başarısız: ") + backups.path());
        for (const QFileInfo &backup : found)
            candidates << backup.filePath();
    }
    candidates << DatabaseFiles::upgradeBackupPath(database);
    for (const QString &candidate : candidates) {
        // The upgrade backup's path is added without knowing whether the file exists, so absence
        // is passed over without a log line.
        if (!QFileInfo::exists(candidate))
            continue;
        if (isRestorable(candidate))
            return candidate;
        integrityLogLine(QStringLiteral("Yedek bütünlük kontrolünden geçmedi, atlandı: ") + candidate);
    }
    return {};
}

void IntegrityCheckService::setRepairConfirmation(RepairConfirmation confirmation)
{
    m_confirmation = std::move(confirmation);
}

// Decides without replacing any file. Sound and unchecked databases are refused; the remaining
// states go on to the search for a backup.
std::optional<IntegrityCheckService::RepairProposal> IntegrityCheckService::proposeRepair() const
{
    try {
        const QString database = m_manager.path();
        const DatabaseFileCheck current = DatabaseFileChecks::checkDatabaseFile(database);
        if (current.state == DatabaseFileCheck::State::Sound) {
            integrityLogLine(QStringLiteral("attemptDatabaseRepair: veritabanı dosyası sağlam; yedek geri "
                                   "yüklenmedi."));
            return std::nullopt;
        }
        // A file that cannot be examined is not proven damaged. It may just be busy, and replacing
        // it would lose everything newer than the backup.
        if (current.state == DatabaseFileCheck::State::Unchecked) {
            integrityLogLine(QStringLiteral("attemptDatabaseRepair: veritabanı dosyası şu an denetlenemedi "
                                   "(")
                    + current.detail + QStringLiteral("); yedek geri yüklenmedi."));
            return std::nullopt;
        }

        const QString source = repairSource(database);
        if (source.isEmpty()) {
            integrityLogLine(QStringLiteral("attemptDatabaseRepair: kullanılabilir backup yok."));
            return std::nullopt;
        }
        integrityLogLine(QStringLiteral("Repair kaynağı: ") + source);
        return RepairProposal {
            database, current.detail, source, QFileInfo(source).lastModified()
        };
    } catch (const std::exception &error) {
        integrityLogLine(QStringLiteral("attemptDatabaseRepair genel hata: ") + integrityErrorText(error));
        return std::nullopt;
    }
}

QCoro::Task<bool> IntegrityCheckService::attemptDatabaseRepair()
{
    std::optional<RepairProposal> proposal = proposeRepair();
    if (!proposal)
        co_return false;
    // Calling an empty std::function would throw, so a missing hook is turned into a refusal with
    // its own log line.
    if (!m_confirmation) {
        integrityLogLine(QStringLiteral("attemptDatabaseRepair: onay sorulamadı; yedek geri yüklenmedi."));
        co_return false;
    }
    // Copied out first, because the proposal is moved into the hook below and its strings cannot
    // be relied on afterwards.
    const QString database = proposal->database;
    const QString source = proposal->backup;
    bool agreed = false;
    try {
        // The call and the await both stand inside the try, so a hook that throws at once and one
        // whose task fails later both count as no.
        QCoro::Task<bool> asked = m_confirmation(std::move(*proposal));
        agreed = co_await std::move(asked);
    } catch (const std::exception &error) {
        integrityLogLine(QStringLiteral("attemptDatabaseRepair: onay alınamadı (") + integrityErrorText(error)
                + QStringLiteral("); yedek geri yüklenmedi."));
        co_return false;
    }
    if (!agreed) {
        integrityLogLine(QStringLiteral("attemptDatabaseRepair: kullanıcı onaylamadı; yedek geri "
                               "yüklenmedi."));
        co_return false;
    }
    co_return restoreBackup(database, source);
}

// For a database shop.db, the damaged file becomes shop.db.repair_bak, the backup is copied to
// shop.db, and after a passed check the .repair_bak file gets a time-stamped name. The backup
// itself is copied, so it stays available.
bool IntegrityCheckService::restoreBackup(const QString &database, const QString &source)
{
    try {
        // The damaged file is moved, never copied or deleted: its log goes with it.
        const QString rollback = database + QStringLiteral(".repair_bak");
        // A rollback copy left by an interrupted repair may be the only copy of the shop's data.
        if (QFileInfo::exists(rollback))
            DatabaseFiles::moveAside(rollback, Clock::instance().nowMs());
        // An open connection would go on using the file after the move, and some platforms refuse
        // to rename an open file.
        m_manager.close();
        DatabaseFiles::move(database, rollback);

        try {
            DatabaseFiles::copyClosed(source, database);
            m_manager.reset();
            SQLite::Database &db = m_manager.getDatabase();
            // Checks the copy through the manager's own connection, as the program will use it,
            // and not just the source that isRestorable accepted. The throw leads into the
            // rollback below.
            if (DatabaseFileChecks::integrityCheck(db) != QLatin1String("ok"))
                throw StateError(QStringLiteral("Geri yüklenen DB integrity check başarısız."));
            // Until this point the damaged file is needed for the rollback. Moving it now frees
            // the fixed .repair_bak name for a later repair and still keeps the data.
            DatabaseFiles::move(rollback,
                                DatabaseFiles::asidePath(database, Clock::instance().nowMs()));
            integrityLogLine(QStringLiteral("Repair başarılı: ") + QFileInfo(source).fileName());
            return true;
        } catch (const std::exception &error) {
            integrityLogLine(QStringLiteral("Repair başarısız, rollback yapılıyor: ") + integrityErrorText(error));
            // The order matters: the failed copy may already be open, so it is closed, then
            // removed to free the path, and then the original returns to it. The result is false
            // with the damaged file back in place.
            m_manager.close();
            DatabaseFiles::remove(database);
            DatabaseFiles::move(rollback, database);
            m_manager.reset();
            return false;
        }
    } catch (const std::exception &error) {
        // Reached when a step before the copy throws, or when the rollback itself does. In the
        // second case the original may still lie under .repair_bak, which is why the next repair
        // sets such a file aside first.
        integrityLogLine(QStringLiteral("attemptDatabaseRepair genel hata: ") + integrityErrorText(error));
        return false;
    }
}

} // namespace korvane
