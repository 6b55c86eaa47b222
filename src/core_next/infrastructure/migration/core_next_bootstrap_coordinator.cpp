#include "core_next/infrastructure/migration/core_next_bootstrap_coordinator.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/migration_completion_step.h"
#include "core_next/infrastructure/migration/migration_reconciliation.h"
#include "core_next/infrastructure/routing/pilot_cutover_gate.h"
#include "domain/services/error_boundary.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/file/checked_file.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/clock/clock.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/preferences.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace korvane::core_next {
namespace {

std::atomic<bool> g_coordinating { false };

const QString kFailedTitle = QStringLiteral("İşlem tamamlandı veya hata oluştu");

void coordinatorLog(const QString &line)
{
    qCInfo(lcStartup).noquote() << line;
}

struct StateName
{
    CoreNextMigrationState state;
    const char *name;
};
constexpr StateName kStateNames[] = {
    { CoreNextMigrationState::notStarted, "not_started" },
    { CoreNextMigrationState::backupInProgress, "backup_in_progress" },
    { CoreNextMigrationState::migrationInProgress, "migration_in_progress" },
    { CoreNextMigrationState::verificationInProgress, "verification_in_progress" },
    { CoreNextMigrationState::completed, "completed" },
    { CoreNextMigrationState::failedRecoverable, "failed_recoverable" },
    { CoreNextMigrationState::failedBlocked, "failed_blocked" },
};

// Clears the legacy write flag on every way out of the run, a failure or a dropped task too.
class CoordinatorWriteFlag
{
public:
    explicit CoordinatorWriteFlag(LocalDatabase *db) : m_db(db) { }
    ~CoordinatorWriteFlag() { release(); }
    CoordinatorWriteFlag(const CoordinatorWriteFlag &) = delete;
    CoordinatorWriteFlag &operator=(const CoordinatorWriteFlag &) = delete;
    void hold()
    {
        m_db->setBackupWriteFlag(true);
        m_held = true;
    }
    void release()
    {
        if (m_held)
            m_db->setBackupWriteFlag(false);
        m_held = false;
    }

private:
    LocalDatabase *m_db;
    bool m_held = false;
};

class CoordinatingFlag
{
public:
    CoordinatingFlag() = default;
    ~CoordinatingFlag() { g_coordinating = false; }
    CoordinatingFlag(const CoordinatingFlag &) = delete;
    CoordinatingFlag &operator=(const CoordinatingFlag &) = delete;
};

std::unique_ptr<SQLite::Database> openReadOnly(const QString &path)
{
    return std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY);
}

// The first value of the first row of "PRAGMA integrity_check;", none when no row answers.
std::optional<QString> integrityOf(SQLite::Database &db)
{
    SQLite::Statement check(db, "PRAGMA integrity_check;");
    if (!check.executeStep())
        return std::nullopt;
    return check.getColumn(0).isNull() ? QString()
                                       : QString::fromStdString(check.getColumn(0).getString());
}

std::optional<QString> integrityOfFile(const QString &path)
{
    auto db = openReadOnly(path);
    return integrityOf(*db);
}

bool completedOnTarget(const QString &path)
{
    try {
        if (!QFileInfo::exists(path))
            return false;
        auto db = openReadOnly(path);
        if (integrityOf(*db) != QStringLiteral("ok"))
            return false;
        SQLite::Statement flag(*db,
                               "SELECT value FROM app_settings WHERE key = 'legacy_migration_completed'");
        return flag.executeStep() && flag.getColumn(0).getString() == "true"
                && migration::copyRulesOf(*db) >= migration::kCopyRules;
    } catch (...) {
        return false;
    }
}

void removeWithCompanions(const QString &path)
{
    for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                   QStringLiteral(".backup") })
        QFile::remove(path + suffix);
}

// A migration failing at every start would otherwise leave one full copy per start.
void keepOnlyNewestBackup(const QString &folder, const QString &newest)
{
    const QString keep = QFileInfo(newest).fileName();
    const QStringList copies
            = QDir(folder).entryList({ CoreNextBootstrapCoordinator::kBackupPrefix + QStringLiteral("*.db") },
                                     QDir::Files);
    for (const QString &name : copies) {
        if (name != keep)
            removeWithCompanions(QDir(folder).filePath(name));
    }
}

void copyBackup(const QString &legacyPath, const QString &backupPath)
{
    if (!QFileInfo::exists(legacyPath))
        throw BackupVerificationException(QStringLiteral("Aktif kaynak veritabanı dosyası bulunamadı."));
    QFile::copy(legacyPath, backupPath);
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFileInfo::exists(legacyPath + suffix))
            QFile::copy(legacyPath + suffix, backupPath + suffix);
    }
}

// Makes the verified copy at `backupPath`; runs off the GUI thread on connections of its own.
void makeVerifiedBackup(const QString &legacyPath, const QString &backupPath)
{
    bool vacuumed = false;
    try {
        auto db = openReadOnly(legacyPath);
        SQLite::Statement vacuum(*db, "VACUUM INTO ?");
        vacuum.bind(1, backupPath.toStdString());
        vacuum.exec();
        vacuumed = true;
    } catch (const std::exception &error) {
        coordinatorLog(QStringLiteral("[CoreNextBootstrapCoordinator] VACUUM INTO failed, plain copy: ")
                       + QString::fromUtf8(error.what()));
    }
    if (!vacuumed) {
        removeWithCompanions(backupPath);
        copyBackup(legacyPath, backupPath);
    }
    if (!QFileInfo::exists(backupPath))
        throw BackupVerificationException(QStringLiteral("Yedek dosyası fiziksel olarak oluşturulamadı."));
    const std::optional<QString> integrity = integrityOfFile(backupPath);
    if (integrity != QStringLiteral("ok"))
        throw BackupVerificationException(QStringLiteral("Yedek dosyasının bütünlük doğrulaması başarısız: ")
                                          + integrity.value_or(QString()));
}

// Runs `fn` on a worker thread; its failure reaches the awaiting coroutine as it was thrown
// (a future alone would hand back a wrapper without the error's text).
template<typename Fn>
auto offThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    struct Outcome
    {
        std::optional<Value> value;
        std::exception_ptr error;
    };
    auto future = QtConcurrent::run([fn = std::move(fn)]() {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                fn();
                outcome.value = true;
            } else {
                outcome.value = fn();
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome.value);
}

QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

QString coreNextMigrationStateValue(CoreNextMigrationState state)
{
    for (const StateName &entry : kStateNames) {
        if (entry.state == state)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("not_started");
}

CoreNextMigrationState coreNextMigrationStateFromString(const std::optional<QString> &stored)
{
    if (stored) {
        for (const StateName &entry : kStateNames) {
            if (*stored == QLatin1String(entry.name))
                return entry.state;
        }
    }
    return CoreNextMigrationState::notStarted;
}

QString migrationStageName(MigrationStage stage)
{
    switch (stage) {
    case MigrationStage::sourceVerifying: return QStringLiteral("sourceVerifying");
    case MigrationStage::backupPreparing: return QStringLiteral("backupPreparing");
    case MigrationStage::dataMigrating: return QStringLiteral("dataMigrating");
    case MigrationStage::reconciliation: return QStringLiteral("reconciliation");
    case MigrationStage::integrityChecking: return QStringLiteral("integrityChecking");
    case MigrationStage::completed: return QStringLiteral("completed");
    case MigrationStage::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

QString MigrationProgress::toString() const
{
    return QStringLiteral("MigrationProgress(stage: ") + migrationStageName(stage)
            + QStringLiteral(", title: ") + title + QStringLiteral(", progress: ")
            + QString::number(progress * 100, 'f', 1) + QStringLiteral("%, detail: ") + detail
            + QStringLiteral(")");
}

QString BootstrapCoordinatorResult::toString() const
{
    return QStringLiteral("BootstrapCoordinatorResult(isSuccess: ")
            + (isSuccess ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(", state: ") + coreNextMigrationStateValue(state)
            + QStringLiteral(", skipped: ") + (skipped ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(", backup: ") + optionalText(backup) + QStringLiteral(", error: ")
            + optionalText(error) + QStringLiteral(")");
}

struct CoreNextBootstrapCoordinator::Run
{
    std::function<void(const MigrationProgress &)> onProgress;
    // Progress from the copy's worker thread reaches the GUI thread through this object.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    // A sink for other threads: each progress is delivered on the GUI thread, and dropped once
    // the run is over.
    std::function<void(const MigrationProgress &)> forwarder() const
    {
        QPointer<QObject> target = context.get();
        auto deliver = onProgress;
        return [target, deliver](const MigrationProgress &progress) {
            if (!deliver || !target)
                return;
            QMetaObject::invokeMethod(
                    target.data(), [deliver, progress] { deliver(progress); }, Qt::QueuedConnection);
        };
    }

    void report(MigrationStage stage, const QString &title, const QString &detail, double progress)
    {
        if (onProgress)
            onProgress(MigrationProgress { stage, title, detail, progress });
    }
};

CoreNextBootstrapCoordinator::CoreNextBootstrapCoordinator(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    if (!m_deps.openTarget)
        // A handle of its own: the copy uses it on its worker thread for the whole run.
        m_deps.openTarget = [] { return CoreAppDatabase::open(CoreAppDatabase::defaultPath()); };
    if (m_deps.backupFolder.isEmpty())
        m_deps.backupFolder = QDir(AppPaths::documents()).filePath(QStringLiteral("KorvaneBackups"));
}

bool CoreNextBootstrapCoordinator::isCoordinating()
{
    return g_coordinating;
}

CoreNextMigrationState CoreNextBootstrapCoordinator::getPersistentState() const
{
    return coreNextMigrationStateFromString(m_deps.prefs->getString(kStateKey));
}

void CoreNextBootstrapCoordinator::setPersistentState(CoreNextMigrationState state,
                                                      const std::optional<QString> &error)
{
    m_deps.prefs->setString(kStateKey, coreNextMigrationStateValue(state));
    if (error)
        m_deps.prefs->setString(kLastErrorKey, *error);
    if (state == CoreNextMigrationState::completed)
        m_deps.prefs->setString(kCompletedAtKey,
                                QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs())
                                        .toString(Qt::ISODateWithMs));
}

QString CoreNextBootstrapCoordinator::legacyStamp(const QString &legacyPath)
{
    // Counts, last row ids and last change times of what the copy carries: any sale, movement,
    // refund or edit written to the legacy file after the copy changes it.
    static const char *const tables[]
            = { "products", "customers", "sales", "sale_items", "financial_transactions",
                "refunds", "orders", "order_items", "installments", "cash_expenses", "outbox" };
    auto db = openReadOnly(legacyPath);
    QStringList parts;
    for (const char *table : tables) {
        SQLite::Statement exists(*db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
        exists.bind(1, table);
        if (!exists.executeStep())
            continue;
        SQLite::Statement columns(*db, std::string("PRAGMA table_info(") + table + ")");
        bool updatedAt = false;
        while (columns.executeStep())
            updatedAt = updatedAt || columns.getColumn("name").getString() == "updated_at";
        SQLite::Statement figures(
                *db,
                std::string("SELECT COUNT(*), COALESCE(MAX(rowid), 0), ")
                        + (updatedAt ? "COALESCE(MAX(updated_at), '')" : "''") + " FROM " + table);
        figures.executeStep();
        parts << QString::fromLatin1(table) + QLatin1Char(':')
                        + QString::fromStdString(figures.getColumn(0).getString()) + QLatin1Char(':')
                        + QString::fromStdString(figures.getColumn(1).getString()) + QLatin1Char(':')
                        + QString::fromStdString(figures.getColumn(2).getString());
    }
    return parts.join(QLatin1Char('|'));
}

bool CoreNextBootstrapCoordinator::isCopyByCurrentRules() const
{
    try {
        const QString path = m_deps.targetPath.isEmpty() ? CoreAppDatabase::defaultPath() : m_deps.targetPath;
        auto db = openReadOnly(path);
        return migration::copyRulesOf(*db) >= migration::kCopyRules;
    } catch (...) {
        return false;
    }
}

void CoreNextBootstrapCoordinator::markCopyDue(const QString &note)
{
    setPersistentState(CoreNextMigrationState::failedRecoverable, note);
}

bool CoreNextBootstrapCoordinator::isCopyCurrent() const
{
    const std::optional<QString> stored = m_deps.prefs->getString(kLegacyStampKey);
    if (!stored)
        return false;
    try {
        return *stored == legacyStamp(m_deps.legacy->path());
    } catch (...) {
        return false;
    }
}

QCoro::Task<BootstrapCoordinatorResult>
CoreNextBootstrapCoordinator::coordinate(std::function<void(const MigrationProgress &)> onProgress,
                                         bool forceRetry)
{
    if (g_coordinating.exchange(true)) {
        BootstrapCoordinatorResult busy;
        busy.state = getPersistentState();
        busy.error = QStringLiteral(
                "CoreNextBootstrapCoordinator işlemi şu anda başka bir akış tarafından yürütülüyor.");
        co_return busy;
    }
    auto self = shared_from_this();
    auto state = std::make_shared<Run>();
    state->onProgress = std::move(onProgress);
    auto running = self->run(state, forceRetry);
    co_return co_await running;
}

QCoro::Task<BootstrapCoordinatorResult>
CoreNextBootstrapCoordinator::run(std::shared_ptr<Run> run, bool forceRetry)
{
    CoordinatingFlag coordinating;
    auto self = shared_from_this();
    CoordinatorWriteFlag writeFlag(m_deps.legacy);
    std::optional<QString> backup;
    try {
        const CoreNextMigrationState persisted = getPersistentState();
        if (persisted == CoreNextMigrationState::completed && !forceRetry) {
            const QString targetPath = QString::fromStdString(m_deps.openTarget()->targetDb().getFilename());
            auto checking = offThread([targetPath] { return completedOnTarget(targetPath); });
            if (co_await checking) {
                coordinatorLog(QStringLiteral(
                        "[CoreNextBootstrapCoordinator] Migration daha önce tamamlanmış. Atlanıyor."));
                run->report(MigrationStage::completed,
                            QStringLiteral("İşlem tamamlandı"),
                            QStringLiteral("Migration daha önce başarıyla tamamlanmış."),
                            1.0);
                BootstrapCoordinatorResult done;
                done.isSuccess = true;
                done.state = CoreNextMigrationState::completed;
                done.skipped = true;
                co_return done;
            }
        }
        if (persisted == CoreNextMigrationState::failedBlocked) {
            const QString error = QStringLiteral("Önceki migration denemesinde kritik blokaj oluştu. "
                                                 "Manuel operatör müdahalesi gerekiyor.");
            run->report(MigrationStage::failed, kFailedTitle, error, 0.0);
            BootstrapCoordinatorResult blocked;
            blocked.state = CoreNextMigrationState::failedBlocked;
            blocked.error = error;
            co_return blocked;
        }
        if (persisted == CoreNextMigrationState::backupInProgress
            || persisted == CoreNextMigrationState::migrationInProgress
            || persisted == CoreNextMigrationState::verificationInProgress) {
            coordinatorLog(QStringLiteral("[CoreNextBootstrapCoordinator] ⚠️ Önceki oturumda yarım kalmış "
                                          "işlem tespit edildi (")
                           + coreNextMigrationStateValue(persisted)
                           + QStringLiteral("). Temiz yeniden deneme hazırlanıyor."));
            setPersistentState(CoreNextMigrationState::failedRecoverable,
                               QStringLiteral("Önceki oturum işlem ortasında sonlandı."));
        }
        if (!m_deps.runner) {
            coordinatorLog(QStringLiteral("[CoreNextBootstrapCoordinator] ⛔ MigrationRunner enjekte "
                                          "edilmedi. Koordinasyon durduruldu."));
            BootstrapCoordinatorResult none;
            none.state = getPersistentState();
            none.error = QStringLiteral("MigrationRunner enjekte edilmedi. Koordinasyon durduruldu.");
            none.skipped = true;
            co_return none;
        }
        coordinatorLog(QStringLiteral("[CoreNextBootstrapCoordinator] ⚡ Otomatik mod aktif: Müşteriye "
                                      "hiçbir işlem yaptırılmadan geçiş otomatik yürütülüyor."));

        const QString legacyPath = m_deps.legacy->path();
        run->report(MigrationStage::sourceVerifying,
                    QStringLiteral("Kaynak veritabanı doğrulanıyor"),
                    QStringLiteral("Kaynak veritabanı (korvane_pos.db) SQLite bütünlük kontrolleri "
                                   "yapılıyor..."),
                    0.2);
        // The GUI thread's connection settles the file (and creates it) before a worker reads it.
        m_deps.legacy->getDatabase();
        auto sourceCheck = offThread([legacyPath]() -> std::optional<QString> {
            try {
                return integrityOfFile(legacyPath);
            } catch (const SQLite::Exception &error) {
                // A file too damaged to be checked fails the check; any other error is a
                // failure of this run only.
                if (error.getErrorCode() == SQLITE_CORRUPT || error.getErrorCode() == SQLITE_NOTADB)
                    return QString::fromUtf8(error.what());
                throw;
            }
        });
        if (co_await sourceCheck != QStringLiteral("ok")) {
            const QString error = QStringLiteral("Kaynak veritabanı (korvane_pos.db) SQLite bütünlük "
                                                 "testini geçemedi. Migration durduruldu.");
            setPersistentState(CoreNextMigrationState::failedBlocked, error);
            run->report(MigrationStage::failed, kFailedTitle, error, 0.0);
            BootstrapCoordinatorResult blocked;
            blocked.state = CoreNextMigrationState::failedBlocked;
            blocked.error = error;
            blocked.errorReference = ErrorBoundary::generateErrorReference(error);
            co_return blocked;
        }

        run->report(MigrationStage::backupPreparing,
                    QStringLiteral("Yedek hazırlanıyor"),
                    QStringLiteral("Aktif veritabanı yedeği alınıyor ve WAL checkpoint doğrulanıyor..."),
                    0.35);
        setPersistentState(CoreNextMigrationState::backupInProgress);
        writeFlag.hold();
        std::optional<QString> backupFailure;
        QString backupPath;
        try {
            try {
                SQLite::Statement(m_deps.legacy->getDatabase(), "PRAGMA wal_checkpoint(TRUNCATE);").executeStep();
            } catch (...) {
                // A checkpoint that cannot run leaves the pages in the WAL; the copy reads them.
            }
            if (!QDir().mkpath(m_deps.backupFolder))
                throw BackupVerificationException(
                        QStringLiteral("Yedek klasörü oluşturulamadı: ") + m_deps.backupFolder);
            backupPath = QDir(m_deps.backupFolder)
                                 .filePath(kBackupPrefix
                                           + QString::number(Clock::instance().nowMs())
                                           + QStringLiteral(".db"));
            auto copying = offThread([legacyPath, backupPath] {
                makeVerifiedBackup(legacyPath, backupPath);
            });
            co_await copying;
            m_deps.prefs->setString(kBackupPathKey, backupPath);
            coordinatorLog(QStringLiteral("[CoreNextBootstrapCoordinator] ✅ Yedekleme ve PRAGMA "
                                          "doğrulaması başarılı: ")
                           + backupPath);
            keepOnlyNewestBackup(m_deps.backupFolder, backupPath);
        } catch (const BackupVerificationException &error) {
            backupFailure = error.toString();
        } catch (const std::exception &error) {
            backupFailure = QString::fromUtf8(error.what());
        }
        if (backupFailure) {
            writeFlag.release();
            if (!backupPath.isEmpty())
                removeWithCompanions(backupPath);
            const QString error = QStringLiteral("Yedekleme ve doğrulama aşamasında hata: ") + *backupFailure;
            setPersistentState(CoreNextMigrationState::failedRecoverable, error);
            run->report(MigrationStage::failed, kFailedTitle, error, 0.0);
            BootstrapCoordinatorResult failed;
            failed.state = CoreNextMigrationState::failedRecoverable;
            failed.error = error;
            failed.errorReference = ErrorBoundary::generateErrorReference(error);
            co_return failed;
        }
        backup = backupPath;

        setPersistentState(CoreNextMigrationState::migrationInProgress);
        std::shared_ptr<CoreAppDatabase> target = m_deps.openTarget();
        const QString targetPath = QString::fromStdString(target->targetDb().getFilename());
        run->report(MigrationStage::dataMigrating,
                    QStringLiteral("Veriler aktarılıyor"),
                    QStringLiteral("Katalog, müşteri hesapları ve satış kayıtları aktarılıyor..."),
                    0.5);
        MigrationRunnerArgs args;
        args.legacyPath = legacyPath;
        args.legacyDb = &m_deps.legacy->getDatabase();
        args.targetDb = target;
        args.legacyFilePath = backupPath;
        args.fullScope = true;
        const auto toGuiThread = run->forwarder();
        args.onProgress = [toGuiThread](const QString &stage, const QString &detail, double fraction) {
            // The copy's own share of the run lies between its start and the reconciliation,
            // so the bar never runs backwards.
            toGuiThread(MigrationProgress { MigrationStage::dataMigrating,
                                            QStringLiteral("Veriler aktarılıyor"),
                                            detail.isEmpty() ? stage : detail,
                                            0.5 + 0.35 * std::clamp(fraction, 0.0, 1.0) });
        };
        auto migrating = m_deps.runner(std::move(args));
        MigrationReport report = co_await migrating;
        if (!report.isSuccess) {
            writeFlag.release();
            const QString error = QStringLiteral("Migration motoru aktarım hatası: ")
                    + report.errorMessage.value_or(QStringLiteral("Başarısız"));
            setPersistentState(CoreNextMigrationState::failedRecoverable, error);
            run->report(MigrationStage::failed, kFailedTitle, error, 0.0);
            BootstrapCoordinatorResult failed;
            failed.state = CoreNextMigrationState::failedRecoverable;
            failed.backup = backup;
            failed.report = std::move(report);
            failed.error = error;
            failed.errorReference = ErrorBoundary::generateErrorReference(error);
            co_return failed;
        }

        run->report(MigrationStage::reconciliation,
                    QStringLiteral("Finans ve stok mutabakatı yapılıyor"),
                    QStringLiteral("Stok miktarları ve müşteri bakiyeleri kuruş duyarlılığında "
                                   "karşılaştırılıyor..."),
                    0.85);
        setPersistentState(CoreNextMigrationState::verificationInProgress);
        const auto finalChecks = [toGuiThread] {
            toGuiThread(MigrationProgress { MigrationStage::integrityChecking,
                                            QStringLiteral("Son bütünlük kontrolleri yapılıyor"),
                                            QStringLiteral("Hedef veritabanı PRAGMA ve yabancı anahtar "
                                                           "kontrolleri tamamlanıyor..."),
                                            0.95 });
        };
        // The reconciliation and the stamp read the legacy file while the write flag holds it
        // still, so the stamp describes exactly what was proven.
        // The copy's log is folded in first, so the description of the checked file survives the
        // program's close; the cut-over gate then trusts this check instead of repeating it.
        auto verifying = offThread([legacyPath, targetPath, finalChecks] {
            CheckedFile::foldLog(targetPath);
            const CheckedFile checked = CheckedFile::describe(targetPath);
            {
                auto legacy = openReadOnly(legacyPath);
                auto copy = openReadOnly(targetPath);
                MigrationReconciliation::verify(*legacy, *copy, finalChecks);
            }
            return std::pair<QString, CheckedFile>(legacyStamp(legacyPath), checked);
        });
        const std::pair<QString, CheckedFile> proven = co_await verifying;
        m_deps.prefs->setString(kLegacyStampKey, proven.first);
        proven.second.recordIfUnchanged(*m_deps.prefs, PilotCutoverGate::kCheckedTargetKey);
        setPersistentState(CoreNextMigrationState::completed);
        writeFlag.release();
        run->report(MigrationStage::completed,
                    QStringLiteral("İşlem tamamlandı"),
                    QStringLiteral("Core Next veritabanı başarıyla hazırlandı ve yönlendirildi."),
                    1.0);
        coordinatorLog(QStringLiteral("[CoreNextBootstrapCoordinator] 🎉 Migration ve mutabakat "
                                      "başarıyla tamamlandı. Durum: completed"));
        BootstrapCoordinatorResult done;
        done.isSuccess = true;
        done.state = CoreNextMigrationState::completed;
        done.backup = backup;
        done.report = std::move(report);
        co_return done;
    } catch (...) {
        writeFlag.release();
        const std::exception_ptr failure = std::current_exception();
        QString error;
        try {
            std::rethrow_exception(failure);
        } catch (const ReconciliationException &e) {
            error = e.toString();
        } catch (...) {
            error = ErrorInfo::from(failure).describe();
        }
        const QString reference = ErrorBoundary::generateErrorReference(error);
        run->report(MigrationStage::failed, kFailedTitle, error, 0.0);
        try {
            TelemetryService::instance().logError(ErrorInfo::from(failure),
                                                  {},
                                                  QStringLiteral("core_next_bootstrap_coordinator_failure"),
                                                  { reference });
        } catch (...) {
            // The run's answer matters more than its log line.
        }
        setPersistentState(CoreNextMigrationState::failedRecoverable, error);
        BootstrapCoordinatorResult failed;
        failed.state = CoreNextMigrationState::failedRecoverable;
        failed.backup = backup;
        failed.error = error;
        failed.errorReference = reference;
        co_return failed;
    }
}

} // namespace korvane::core_next
