/*
 * Copies up to two SQLite databases into time-stamped backup files, and puts a chosen backup back
 * in place of the live file. The heavy file work runs in workers on connections of their own,
 * while the service's coroutines fix the order of steps and report the result. A backup is written
 * under a .tmp name and renamed once checked and hashed. A restore is staged beside its target and
 * swapped in after the live database is closed, with the old files kept as .bak until the new one
 * has opened. The m_running flag admits one backup or restore at a time.
 */
#include "infrastructure/backup/backup_service.h"

#include "domain/models/audit_event.h"
#include "infrastructure/database/file/database_file_checks.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/crypto/digest.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/prefs/preferences.h"
#include "platform/shell/file_sharer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <optional>

namespace korvane {

Q_LOGGING_CATEGORY(lcBackupService, "korvane.backup")

namespace {

// Highest Core Next schema this program knows; a newer file is refused rather than guessed at.
constexpr int kBackupCoreNextSchemaVersion = 7;

// The prefixes both name new backups and let getBackupFiles recognise them, so changing one hides
// the backups already made under it.
const QString kLegacyPrefix = QStringLiteral("korvane_pos_backup_");
const QString kCoreNextPrefix = QStringLiteral("korvane_core_v2_backup_");
// The default-constructed first entry stands for the database file itself, so a loop over this
// list takes the main file first and then its -wal and -shm companions.
const QStringList kCompanions = { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") };

QString backupIso(const QDateTime &when)
{
    return json::toIso8601(when.toLocalTime());
}

QString backupBaseName(const QString &path)
{
    // Both separators are looked for, and the later one wins. Without any, both searches give -1,
    // and mid(0) returns the whole text.
    const qsizetype slash
            = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

bool backupIntegrityOk(SQLite::Database &db)
{
    // SQLite answers with the single row "ok" for a sound file and with rows describing the damage
    // otherwise, so the first row is enough for a verdict.
    SQLite::Statement check(db, "PRAGMA integrity_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
}

void backupRemoveIfPresent(const QString &path)
{
    // A file that is not there is fine; one that cannot be deleted throws. Callers can therefore
    // count on the name being free once this returns.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("Dosya silinemedi: ") + path);
}

void backupRename(const QString &from, const QString &to)
{
    // QFile::rename does not overwrite an existing file, so a caller has to clear the new name
    // first.
    if (!QFile::rename(from, to))
        throw AppError(QStringLiteral("Dosya taşınamadı: ") + from + QStringLiteral(" → ") + to);
}

// SQLite's online backup: a consistent page copy even while other connections write, for a
// source that refuses VACUUM INTO.
void backupOnlineCopy(SQLite::Database &source, const QString &target)
{
    SQLite::Database destination(target.toStdString(),
                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    sqlite3_backup *copy
            = sqlite3_backup_init(destination.getHandle(), "main", source.getHandle(), "main");
    // SQLite leaves the error of a failed init on the destination connection, so the message is
    // read from there and not from the source.
    if (!copy)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(destination.getHandle())));
    int rc = SQLITE_OK;
    do {
        // Copies at most 256 pages a step. SQLITE_OK means that pages remain, while busy and
        // locked are passing states that are tried again. A source of 1000 pages takes four
        // successful steps: the first three end with OK after 256, 512 and 768 pages, and the
        // fourth ends with DONE.
        rc = sqlite3_backup_step(copy, 256);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Called on failure as well, because it frees the backup handle, and it has to come before the
    // destination is used again below. The verdict is still the last step's code in rc.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        throw AppError(QString::fromUtf8(sqlite3_errstr(rc)));
    // The page copy carries the source's WAL mode; a backup file stands alone without companions.
    destination.exec("PRAGMA journal_mode=DELETE");
}

// What the worker hands back for a finished backup: the size in bytes of the renamed file and its
// digest as hex text.
struct BackupCopied
{
    qint64 size = 0;
    QString hash;
};

// Opens a read-only connection just for the check. A file that cannot be opened or read as a
// database throws instead of giving false, so a caller that wants a plain verdict has to catch.
// The timeout matters only for a file that others may be writing.
bool backupFileIntegrityOk(const QString &path, int busyTimeoutMs = 0)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    if (busyTimeoutMs > 0)
        db.setBusyTimeout(busyTimeoutMs);
    return backupIntegrityOk(db);
}

void backupMakeCopy(const QString &source, const QString &working, bool refuseVacuumInto)
{
    SQLite::Database db(source.toStdString(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(5000);
    // VACUUM INTO refuses a target that already has content, so what an earlier, interrupted run
    // left under this name has to go first.
    backupRemoveIfPresent(working);
    if (!refuseVacuumInto) {
        try {
            SQLite::Statement vacuum(db, "VACUUM INTO ?");
            vacuum.bind(1, working.toStdString());
            vacuum.exec();
            return;
        } catch (const std::exception &error) {
            qCWarning(lcBackupService).noquote()
                    << "[BackupService] VACUUM INTO refused, using the online backup: "
                    << error.what();
        }
    }
    // A VACUUM INTO that failed midway can leave a partial file, which must not be mixed with the
    // pages of the online copy.
    backupRemoveIfPresent(working);
    backupOnlineCopy(db, working);
}

// Runs on a worker thread with connections of its own; touches nothing of the GUI thread.
//
// The source's check, the copy, the copy's check and its digest each read a whole file, so they
// run side by side: the source is checked on a thread of its own while the copy is made, and the
// copy is hashed while it is checked. Nothing is kept before every verdict is in, and a failed
// source check outranks whatever else failed, as if it had run first.
BackupCopied backupCopyOne(const QString &source,
                           const QString &identifier,
                           const QString &finalPath,
                           bool refuseVacuumInto)
{
    // runBackup lists this same .tmp name for its cleanup, so the two places have to change
    // together.
    const QString working = finalPath + QStringLiteral(".tmp");
    // The live database may be locked by a writer for a moment, hence the 5000 ms timeout. A
    // future from std::async waits in its destructor, so this thread never outlives the function.
    std::future<bool> sourceCheck = std::async(
            std::launch::async, [source] { return backupFileIntegrityOk(source, 5000); });
    // Waits for the source's check and throws if it failed. get() empties the future, so a second
    // call returns at once. That matters when the call inside the try block throws: the handler
    // below calls this again, finds no valid future and passes the first exception on unchanged.
    const auto requireSoundSource = [&] {
        if (!sourceCheck.valid())
            return;
        if (!sourceCheck.get()) {
            QFile::remove(working);
            throw AppError(QStringLiteral("Kaynak ") + identifier
                           + QStringLiteral(" veritabanı bütünlük doğrulaması başarısız. "
                                            "Yedekleme iptal edildi."));
        }
    };
    try {
        backupMakeCopy(source, working, refuseVacuumInto);
        const QFileInfo made(working);
        // Tested before the check and the digest, so neither is started on a copy that is missing
        // or too small to be a database.
        if (!made.exists() || made.size() < BackupService::kMinimumBackupBytes)
            throw AppError(
                    QStringLiteral("Yedek dosyası fiziksel olarak oluşturulamadı veya boş."));
        // An exception becomes false here, so a copy that cannot even be opened is reported in the
        // same way as one that fails the check.
        std::future<bool> copyCheck = std::async(std::launch::async, [working] {
            try {
                return backupFileIntegrityOk(working);
            } catch (const std::exception &) {
                return false;
            }
        });
        // Hashed on this thread while the other one checks the same file. Both only read it, and
        // the rename below waits until both are done.
        const std::optional<QByteArray> digest = crypto::sha256File(working);
        const bool copyOk = copyCheck.get();
        requireSoundSource();
        if (!copyOk) {
            QFile::remove(working);
            throw AppError(
                    QStringLiteral("Yedek dosyasının SQLite bütünlük doğrulaması başarısız oldu."));
        }
        // The .tmp file stays behind on this path; runBackup's cleanUp removes it.
        if (!digest)
            throw AppError(QStringLiteral("Yedek dosyası okunamadı: ") + working);
        // The stamp in the name counts whole seconds, so a second backup within the same second
        // meets a finished file here, and the rename would refuse to replace it.
        backupRemoveIfPresent(finalPath);
        backupRename(working, finalPath);
        return { QFileInfo(finalPath).size(), QString::fromLatin1(digest->toHex()) };
    } catch (...) {
        // Blocks until the source's check has ended. If that check failed, its exception replaces
        // the one being handled; otherwise the original one goes on.
        requireSoundSource();
        throw;
    }
}

enum class BackupKind { Legacy, CoreNext };

// Decides which database a file is a copy of by its tables; its version only refuses a file
// newer than this program. Throws the cause in Turkish.
BackupKind backupClassify(const QString &path)
{
    SQLite::Database probe(path.toStdString(), SQLite::OPEN_READONLY);
    QSet<QString> tables;
    SQLite::Statement names(probe, "SELECT name FROM sqlite_master WHERE type='table'");
    while (names.executeStep())
        tables.insert(QString::fromStdString(names.getColumn(0).getString()));
    // A file that never set its version reads as 0 and so passes the test for newer files.
    SQLite::Statement versionRow(probe, "PRAGMA user_version");
    const int version = versionRow.executeStep() ? versionRow.getColumn(0).getInt() : 0;

    const bool coreNext = tables.contains(QStringLiteral("app_settings"))
            && tables.contains(QStringLiteral("ledger_entries"));
    const bool legacy = tables.contains(QStringLiteral("settings"))
            && tables.contains(QStringLiteral("sales"))
            && tables.contains(QStringLiteral("products"));
    // Equal means both or neither. A file with the marker tables of both databases gives true ==
    // true and is refused just like a file with none of them, since its target would be ambiguous.
    if (coreNext == legacy)
        throw AppError(QStringLiteral("Geçersiz yedek dosyası. Ne Legacy ne de Core Next şeması "
                                      "tespit edilemedi."));
    // Each kind is measured on its own version scale. For Core Next the limit is 7, so a file at
    // version 7 or lower passes and one at version 8 is refused.
    const int newest = coreNext ? kBackupCoreNextSchemaVersion : kLegacySchemaVersion;
    if (version > newest)
        throw AppError(QStringLiteral("Yedek bu programdan daha yeni bir sürüme ait (şema ")
                       + QString::number(version)
                       + QStringLiteral("); önce programı güncelleyin."));
    return coreNext ? BackupKind::CoreNext : BackupKind::Legacy;
}

// Whether every index row still sits under the rowid of the product it was made for, one row a
// product: what a copy that kept its rowids has, and a renumbered one has not. Reading the pairs
// costs a fraction of building the index again.
bool backupSearchIndexKeyedRight(SQLite::Database &db)
{
    try {
        // The counts are compared first, because the query below looks only at index rows and
        // would not notice a product that has none.
        const int products = db.execAndGet("SELECT count(*) FROM products").getInt();
        const int indexed = db.execAndGet("SELECT count(*) FROM product_search_fts").getInt();
        if (products != indexed)
            return false;
        // IS NOT also holds when one side is NULL, which a plain <> would drop. If a product moved
        // from rowid 5 to 3, the index row at 5 now joins to no product or to a different one.
        // Either way a mismatch exists, the query gives 0, and the caller builds the index again.
        return db.execAndGet("SELECT NOT EXISTS (SELECT 1 FROM product_search_fts f LEFT JOIN "
                             "products p ON p.rowid = f.rowid WHERE p.id IS NOT f.id)")
                       .getInt()
                != 0;
    } catch (const std::exception &) {
        // An index that is missing or cannot be read counts as wrongly keyed, so it is built again
        // instead of failing the restore.
        return false;
    }
}

// Staging and both clean-up paths of runRestore have to agree on this name.
QString backupSafetyCopyPath(const QString &staged)
{
    return staged + QStringLiteral(".copy");
}

// Copies the backup beside the target under a working name and checks it there, so the live
// files are not touched until a verified copy is ready. For a legacy copy the search index is
// rebuilt: VACUUM INTO may renumber product rowids, which the index is keyed by.
CheckedFile backupStage(const QString &backup, const QString &staged, BackupKind kind)
{
    // Leftovers of an interrupted restore are cleared with their companions: QFile::copy does not
    // overwrite, and SQLite would take an old -wal beside the new file as belonging to it.
    for (const QString &suffix : kCompanions)
        backupRemoveIfPresent(staged + suffix);
    if (!QFile::copy(backup, staged))
        throw AppError(QStringLiteral("Yedek dosyası kopyalanamadı."));
    // QFile::copy carries the backup's permissions over, so a read-only backup would otherwise
    // give a database that cannot be written.
    QFile(staged).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (kind == BackupKind::Legacy) {
        // This connection closes at the end of the block, before the copy and the checks below
        // start, so they read the file with its index finished.
        SQLite::Database db(staged.toStdString(), SQLite::OPEN_READWRITE);
        if (ProductSearchIndex::isAvailable(db) && !backupSearchIndexKeyedRight(db))
            ProductSearchIndex::ensure(db);
    }
    // While the staged file is checked, a copy of it is made for the opening to keep as the
    // restored database's safety copy, and its foreign keys are checked, so that the opening,
    // during which the counter waits, neither writes a copy nor reads the file again.
    const QString copy = kind == BackupKind::Legacy ? backupSafetyCopyPath(staged) : QString();
    std::future<bool> copying;
    std::future<std::optional<ForeignKeyFinding>> checkingKeys;
    if (!copy.isEmpty()) {
        QFile::remove(copy);
        copying = std::async(std::launch::async,
                             [staged, copy] { return QFile::copy(staged, copy); });
        checkingKeys = DatabaseFileChecks::startForeignKeyCheckOf(staged);
    }
    // Runs on this thread beside the two tasks above. Should it throw, the copying future waits in
    // its destructor, so the copy has ended before runRestore deletes the files.
    const bool sound = backupFileIntegrityOk(staged);
    // Both tasks are collected before the verdict is acted on, so neither is still reading the
    // staged file when an error leaves this function. A failed copy does not fail the restore;
    // checked.copy is then simply not set here.
    const bool copied = copying.valid() && copying.get();
    std::optional<ForeignKeyFinding> foreignKeys
            = checkingKeys.valid() ? checkingKeys.get() : std::nullopt;
    if (!sound) {
        QFile::remove(copy);
        throw AppError(QStringLiteral("Geri yüklenen dosya bütünlük testini geçemedi."));
    }
    // Described only now, after a possible index rebuild has changed the file for the last time.
    // runRestore later hands this record to the opening under the file's final name.
    CheckedFile checked = CheckedFile::describe(staged);
    if (copied)
        checked.copy = copy;
    checked.foreignKeys = std::move(foreignKeys);
    return checked;
}

// Holds the busy flag for its own lifetime. As a local of a coroutine it keeps the flag across
// every co_await and lowers it on each way out. If the constructor throws, the destructor does not
// run, so the flag of the operation already under way stays raised. The flag is held by reference
// and must outlive the guard.
struct BackupRunGuard
{
    explicit BackupRunGuard(bool &running)
        : m_running(running)
    {
        if (m_running)
            throw StateError(QStringLiteral("Başka bir yedekleme veya geri yükleme işlemi sürüyor. "
                                            "Lütfen bitmesini bekleyin."));
        m_running = true;
    }
    ~BackupRunGuard() { m_running = false; }
    bool &m_running;
};

} // namespace

Json BackupEntryInfo::toJson() const
{
    Json j = Json::object();
    j["dbIdentifier"] = dbIdentifier;
    j["originalPath"] = originalPath;
    j["backupPath"] = backupPath;
    j["fileSizeBytes"] = fileSizeBytes;
    j["sha256Hash"] = sha256Hash;
    j["integrityVerified"] = integrityVerified;
    j["backedUpAt"] = backupIso(backedUpAt);
    return j;
}

QString DualDatabaseBackupResult::atomicityNotice()
{
    return QStringLiteral("Each database backup is internally consistent via SQLite VACUUM INTO / "
                          "WAL checkpoint. Cross-database atomicity between independent SQLite "
                          "database files is not guaranteed by SQLite.");
}

Json DualDatabaseBackupResult::toJson() const
{
    // A missing value is written as JSON null, so each key is present whether the backup succeeded
    // or not.
    const auto text = [](const std::optional<QString> &value) {
        return value ? Json(*value) : Json(nullptr);
    };
    Json j = Json::object();
    j["isSuccess"] = isSuccess;
    j["legacyBackup"] = legacyBackup ? legacyBackup->toJson() : Json(nullptr);
    j["coreNextBackup"] = coreNextBackup ? coreNextBackup->toJson() : Json(nullptr);
    j["manifestPath"] = text(manifestPath);
    j["errorMessage"] = text(errorMessage);
    j["failedDatabase"] = text(failedDatabase);
    j["failedStep"] = text(failedStep);
    j["atomicityLimitationNotice"] = atomicityLimitationNotice;
    return j;
}

BackupService::BackupService(LocalDatabase &legacy,
                             std::shared_ptr<Preferences> preferences,
                             std::shared_ptr<FileSharer> sharer,
                             Options options)
    : m_legacy(legacy)
    , m_preferences(std::move(preferences))
    , m_sharer(std::move(sharer))
    , m_options(std::move(options))
{ }

QCoro::Task<> BackupService::autoBackupIfNeeded()
{
    if (const std::optional<QString> last = m_preferences->getString(kLastBackupDateKey)) {
        // runBackup writes this date at the end of a successful run. Calendar days are compared,
        // not 24 hours: after a backup at 23:50, a call at 00:10 makes another one. A text that
        // does not parse counts as no backup today.
        const QDateTime when = QDateTime::fromString(*last, Qt::ISODateWithMs);
        if (when.isValid() && when.date() == Clock::instance().now().date())
            co_return;
    }
    auto backingUp = backupDatabase();
    co_await backingUp;
}

QCoro::Task<QString> BackupService::backupDatabase()
{
    auto run = backupDualDatabases();
    const DualDatabaseBackupResult result = co_await run;
    if (!result.isSuccess)
        throw AppError(
                result.errorMessage.value_or(QStringLiteral("Veritabanı yedeği oluşturulamadı.")));
    if (result.legacyBackup)
        co_return result.legacyBackup->backupPath;
    // On success at least one entry is set, because runBackup refuses to go on when neither
    // database file exists. Without a legacy entry this one must therefore be there.
    co_return result.coreNextBackup->backupPath;
}

QCoro::Task<DualDatabaseBackupResult> BackupService::backupDualDatabases()
{
    DualDatabaseBackupResult busy;
    // Tested before the guard is made, because the guard would throw while this method reports a
    // busy service in its result. Nothing is awaited between the test and the guard, so no other
    // task can raise the flag in between.
    if (m_running) {
        busy.errorMessage = QStringLiteral("Başka bir yedekleme veya geri yükleme işlemi sürüyor. "
                                           "Lütfen bitmesini bekleyin.");
        busy.failedStep = QStringLiteral("unhandled_exception");
        co_return busy;
    }
    BackupRunGuard guard(m_running);
    auto run = runBackup();
    co_return co_await run;
}

// Reports failures in the result instead of throwing, and isSuccess turns true only at the very
// end. The databases are copied one after the other, and the first failure stops the run. If Core
// Next fails after the legacy copy, the result still holds the legacy entry and that backup file
// stays in the folder.
QCoro::Task<DualDatabaseBackupResult> BackupService::runBackup()
{
    DualDatabaseBackupResult result;
    QStringList workingFiles;
    // The list holds names that may have been used, so files that do not exist are passed over. A
    // failed deletion is only logged and does not change the result.
    const auto cleanUp = [&workingFiles] {
        for (const QString &file : workingFiles) {
            if (QFileInfo::exists(file) && !QFile::remove(file))
                qCWarning(lcBackupService).noquote()
                        << "[BackupService] Cleanup temp file error: could not delete " + file;
        }
    };
    try {
        const QString folder = m_options.backupsFolder;
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) {
            result.errorMessage
                    = QStringLiteral("Yedek dizinine erişilemedi veya oluşturulamadı: ") + folder;
            result.failedStep = QStringLiteral("directory_write_check");
            co_return result;
        }
        const QString legacyPath = m_options.legacyPath();
        const QString coreNextPath = m_options.coreNextPath();
        const bool hasLegacy = QFileInfo(legacyPath).isFile();
        const bool hasCoreNext = QFileInfo(coreNextPath).isFile();
        if (!hasLegacy && !hasCoreNext) {
            result.errorMessage
                    = QStringLiteral("Hiçbir aktif veritabanı dosyası (legacy veya Core "
                                     "Next) bulunamadı.");
            result.failedStep = QStringLiteral("presence_check");
            co_return result;
        }
        // Taken once, so the two backups and their manifest carry the same stamp and can be
        // matched by name.
        const QString stamp = Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        const bool refuseVacuum = m_options.refuseVacuumInto;

        // One database's part of the run. The failure text is put in front of the cause, and step
        // becomes failedStep when the copy throws.
        struct Job
        {
            bool present;
            QString id;
            QString source;
            QString target;
            QString failure;
            QString step;
        };
        const Job jobs[] = {
            { hasLegacy,
              QStringLiteral("legacy"),
              legacyPath,
              QDir(folder).filePath(kLegacyPrefix + stamp + QStringLiteral(".db")),
              QStringLiteral("Legacy veritabanı yedeği başarısız: "),
              QStringLiteral("legacy_backup_execution") },
            { hasCoreNext,
              QStringLiteral("core_next"),
              coreNextPath,
              QDir(folder).filePath(kCoreNextPrefix + stamp + QStringLiteral(".db")),
              QStringLiteral("Core Next veritabanı yedeği başarısız: "),
              QStringLiteral("core_next_backup_execution") },
        };
        for (const Job &job : jobs) {
            if (!job.present)
                continue;
            // Listed before the copying starts, so a failure at any point of it finds the names.
            // The companions are included because SQLite may create them beside the .tmp file.
            for (const QString &suffix : kCompanions)
                workingFiles << job.target + QStringLiteral(".tmp") + suffix;
            try {
                // The job is captured by value, so the worker reads its own strings and not those
                // in this coroutine's frame.
                auto copying = runInWorker([job, refuseVacuum] {
                    return backupCopyOne(job.source, job.id, job.target, refuseVacuum);
                });
                const BackupCopied copied = co_await copying;
                // The entry can say that integrity was verified because backupCopyOne returns only
                // after the source and the copy have both passed; otherwise it throws.
                BackupEntryInfo entry { job.id,
                                        job.source,
                                        job.target,
                                        copied.size,
                                        copied.hash,
                                        true,
                                        Clock::instance().now() };
                (job.id == QLatin1String("legacy") ? result.legacyBackup : result.coreNextBackup)
                        = entry;
            } catch (...) {
                result.errorMessage = job.failure + ErrorInfo::from(std::current_exception()).text;
                result.failedDatabase = job.id;
                result.failedStep = job.step;
                cleanUp();
                co_return result;
            }
        }

        // A manifest describes a pair, so a run that found just one database writes none and
        // leaves manifestPath empty.
        if (result.legacyBackup && result.coreNextBackup) {
            Json manifest = Json::object();
            manifest["manifestVersion"] = 1;
            manifest["timestamp"] = backupIso(Clock::instance().now());
            manifest["legacyBackup"] = result.legacyBackup->toJson();
            manifest["coreNextBackup"] = result.coreNextBackup->toJson();
            manifest["atomicityLimitationNotice"] = DualDatabaseBackupResult::atomicityNotice();
            const QString path
                    = QDir(folder).filePath(QStringLiteral("korvane_dual_backup_manifest_") + stamp
                                            + QStringLiteral(".json"));
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // write leaves no half manifest under this name.
            QSaveFile file(path);
            const std::string text = manifest.dump(2);
            // The tests stop at the first failure, so commit is reached only after every byte was
            // taken. The exception goes to the outer handler, which reports the run as failed,
            // although the finished .db files stay in the folder.
            if (!file.open(QIODevice::WriteOnly)
                || file.write(text.data(), static_cast<qint64>(text.size()))
                        != static_cast<qint64>(text.size())
                || !file.commit())
                throw AppError(QStringLiteral("manifest yazılamadı: ") + path);
            result.manifestPath = path;
        }
        // Reached only when each database present was copied and any manifest written. A failed
        // copy therefore leaves the old date, and autoBackupIfNeeded tries again on its next call.
        m_preferences->setString(kLastBackupDateKey, backupIso(Clock::instance().now()));
    } catch (...) {
        // Starts from a fresh result so that entries gathered before the error do not appear in a
        // failed one.
        result = DualDatabaseBackupResult {};
        result.errorMessage = QStringLiteral("Beklenmeyen yedekleme hatası: ")
                + ErrorInfo::from(std::current_exception()).text;
        result.failedStep = QStringLiteral("unhandled_exception");
        cleanUp();
        co_return result;
    }
    // After a success the .tmp files have already been renamed, so this is for companions that may
    // still lie beside the old names.
    cleanUp();
    // Outside the try block on purpose of order: the backup is already complete, and recordAudit
    // keeps its own errors to itself, so a failed audit entry cannot undo the success.
    recordAudit(QStringLiteral("system_backup"),
                QStringLiteral("Çift veritabanı yedeği başarıyla alındı. Legacy: ")
                        + (result.legacyBackup ? backupBaseName(result.legacyBackup->backupPath)
                                               : QStringLiteral("YOK"))
                        + QStringLiteral(", CoreNext: ")
                        + (result.coreNextBackup ? backupBaseName(result.coreNextBackup->backupPath)
                                                 : QStringLiteral("YOK")));
    result.isSuccess = true;
    co_return result;
}

QList<BackupFileInfo> BackupService::getBackupFiles()
{
    QList<BackupFileInfo> files;
    const QDir folder(m_options.backupsFolder);
    if (!folder.exists())
        return files;
    // QDir::Time puts the newest first. The name test leaves out the manifests and also unfinished
    // copies, since a name ending in .db.tmp does not end in .db.
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Time)) {
        const QString name = info.fileName();
        if ((name.startsWith(kLegacyPrefix) || name.startsWith(kCoreNextPrefix))
            && name.endsWith(QLatin1String(".db")))
            files.append({ info.absoluteFilePath(), info.size(), info.lastModified() });
    }
    return files;
}

QCoro::Task<> BackupService::shareBackup(QString path)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Yedek dosyası bulunamadı."));
    // The sharer may be null, which means that sharing is not available on this device.
    if (!m_sharer)
        throw StateError(QStringLiteral("Paylaşım bu cihazda kullanılamıyor."));
    const QString name = backupBaseName(path);
    auto sharing = m_sharer->shareFileWithText(
            path,
            name,
            QStringLiteral("Korvane OS Veritabanı Yedeği"),
            QStringLiteral("Korvane OS veritabanı yedeğidir. Dosya adı: ") + name);
    co_await sharing;
}

QCoro::Task<bool> BackupService::restoreDatabase(QString path)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Geri yüklenecek yedek dosyası bulunamadı."));
    // Throws StateError when a backup or restore is under way, unlike backupDualDatabases, which
    // puts it in its result. The guard stays in this frame until the whole restore, including the
    // removal of the old files, is over.
    BackupRunGuard guard(m_running);
    auto restoring = runRestore(path);
    co_return co_await restoring;
}

// Calls an optional hook at named points of a restore. An exception from the hook between "closed"
// and "reopened" is handled like a real failure there and rolls the files back.
void BackupService::stepReached(const QString &step) const
{
    if (m_options.restoreStep)
        m_options.restoreStep(step);
}

// Classifies the backup, stages a checked copy, waits for running writes, swaps the files and
// reopens the database. It returns true or throws. Up to the swap the live files are untouched,
// and from there a failure puts back what was moved aside.
QCoro::Task<bool> BackupService::runRestore(QString path)
{
    const QString rollbackPrefix = QStringLiteral("Veritabanı geri yükleme hatası, değişiklikler "
                                                  "geri alındı: ");
    BackupKind kind;
    try {
        // Nothing has been written yet, so a failure here carries its own message and not the one
        // about changes being rolled back.
        auto classifying = runInWorker([path] { return backupClassify(path); });
        kind = co_await classifying;
    } catch (...) {
        throw AppError(QStringLiteral("Yedek dosyası doğrulanamadı: ")
                       + ErrorInfo::from(std::current_exception()).text);
    }
    stepReached(QStringLiteral("classified"));
    // The target follows from the tables found in the backup, not from its file name, so a renamed
    // backup still goes to the right database.
    const QString target
            = kind == BackupKind::CoreNext ? m_options.coreNextPath() : m_options.legacyPath();
    const QString staged = target + QStringLiteral(".restore");
    CheckedFile checked;
    try {
        auto staging
                = runInWorker([path, staged, kind] { return backupStage(path, staged, kind); });
        checked = co_await staging;
        stepReached(QStringLiteral("staged"));
    } catch (...) {
        const QString cause = ErrorInfo::from(std::current_exception()).text;
        // Only the staged files are removed, since the live database is still open and in use at
        // this point.
        for (const QString &suffix : kCompanions)
            QFile::remove(staged + suffix);
        QFile::remove(backupSafetyCopyPath(staged));
        throw AppError(rollbackPrefix + cause);
    }

    // Raised before asking about running writes, so that none can begin between the question and
    // the move. Both ways out below have to lower it again, or writes would stay blocked after the
    // restore.
    m_legacy.setBackupWriteFlag(true);
    // A worker's write (a pulled page, a catalogue import) goes on on its own connection; none
    // starts while the flag is held, and the files move only once the last has ended. Resumed in
    // a turn of its own, not inside the end of that write's task.
    if (m_legacy.workerWritesUnderWay()) {
        Completer<void> ended;
        m_legacy.whenWorkerWritesEnd([ended] {
            QTimer::singleShot(0, [ended]() mutable { ended.complete(); });
        });
        co_await ended.future();
    }
    // From here to the reopening nothing awaits: no other task can reach either database while
    // its files move.
    QStringList movedAside;
    bool swapped = false;
    try {
        try {
            // Moves the WAL's content into the main file and empties the WAL. A failure is
            // tolerated because the -wal file, if there is one, is set aside together with the
            // database below.
            m_legacy.getDatabase().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const std::exception &error) {
            qCWarning(lcBackupService).noquote()
                    << "[BackupService] wal_checkpoint(TRUNCATE) non-fatal error: " << error.what();
        }
        // Must come before the renames: an open connection would go on working with the old file
        // under its new name.
        m_legacy.close();
        if (kind == BackupKind::CoreNext && m_options.releaseCoreNext)
            m_options.releaseCoreNext();
        stepReached(QStringLiteral("closed"));

        // Old .bak files would make the renames below fail, as QFile::rename does not overwrite.
        for (const QString &suffix : kCompanions)
            backupRemoveIfPresent(target + suffix + QStringLiteral(".bak"));
        for (const QString &suffix : kCompanions) {
            if (!QFileInfo::exists(target + suffix))
                continue;
            backupRename(target + suffix, target + suffix + QStringLiteral(".bak"));
            // Noted only after the rename has succeeded, so the rollback brings back just what was
            // really moved. With no -shm file present, the list ends up with the main file and
            // -wal.
            movedAside << suffix;
            stepReached(QStringLiteral("moved_aside") + suffix);
        }
        backupRename(staged, target);
        // Set directly after the rename, so a later failure knows that the file under the target
        // name is the restored one.
        swapped = true;
        stepReached(QStringLiteral("swapped"));
        // The opening takes the restored file the way start-up would, only not reading it all
        // again for the check staging has just made of it; only when it stands are the old files
        // let go. After a Core Next restore the legacy file was not checked here: it gets the
        // whole opening.
        if (kind == BackupKind::Legacy)
            m_legacy.reopenCheckedFile(checked.movedTo(target));
        else
            m_legacy.getDatabase();
        stepReached(QStringLiteral("reopened"));
    } catch (...) {
        const QString cause = ErrorInfo::from(std::current_exception()).text;
        // The opening may have failed after it had a connection, so the database is closed again
        // before its files are replaced.
        m_legacy.close();
        // When nothing was moved, the files under the target name are still the original ones, and
        // removing them would destroy the live database.
        if (swapped || !movedAside.isEmpty()) {
            for (const QString &suffix : kCompanions)
                QFile::remove(target + suffix);
            // The target names have to be free by now, because QFile::rename refuses an existing
            // one.
            for (const QString &suffix : movedAside)
                QFile::rename(target + suffix + QStringLiteral(".bak"), target + suffix);
        }
        for (const QString &suffix : kCompanions)
            QFile::remove(staged + suffix);
        QFile::remove(backupSafetyCopyPath(staged));
        m_legacy.setBackupWriteFlag(false);
        try {
            // The old file is back: the program goes on with it.
            m_legacy.getDatabase();
        } catch (const std::exception &error) {
            qCWarning(lcBackupService).noquote()
                    << "[BackupService] Reopen after rollback failed: " << error.what();
        }
        throw AppError(rollbackPrefix + cause);
    }
    m_legacy.setBackupWriteFlag(false);
    // The restored file stands, so the old files go, off the GUI thread: freeing a shop-sized
    // file's blocks takes a while, and the counter writes again meanwhile. The run's guard still
    // holds, so no other restore can set files aside under these names before they are gone.
    auto removing = runInWorker([staged, target] {
        // Left over only when the opening did not keep it.
        QFile::remove(backupSafetyCopyPath(staged));
        for (const QString &suffix : kCompanions)
            QFile::remove(target + suffix + QStringLiteral(".bak"));
    });
    co_await removing;
    // The entry is written through the legacy database. After a legacy restore it therefore lands
    // in the restored file, not in the one just replaced.
    recordAudit(QStringLiteral("system_restore"),
                QStringLiteral("Veritabanı (")
                        + (kind == BackupKind::CoreNext ? QStringLiteral("Core Next")
                                                        : QStringLiteral("Legacy"))
                        + QStringLiteral(") yedekten geri yüklendi: ") + backupBaseName(path));
    co_return true;
}

// Writes one audit event to the legacy database, and swallows every failure into the log, so that
// a backup or restore already done is not reported as failed. The event type also picks the
// wording of that log line.
void BackupService::recordAudit(const QString &eventType, const QString &notes) const
{
    try {
        auto gateway = std::make_shared<DbGatewayImpl>(m_legacy);
        SqliteAuditRepository audit(gateway);
        AuditEvent::Fields fields;
        fields.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fields.eventType = eventType;
        fields.entityType = QStringLiteral("system");
        fields.timestamp = AuditTimestamp(Clock::instance().now());
        fields.notes = notes;
        audit.logEvent(AuditEvent(fields));
    } catch (...) {
        const QString text = ErrorInfo::from(std::current_exception()).text;
        if (eventType == QLatin1String("system_restore"))
            qCWarning(lcBackupService).noquote()
                    << "[BackupService] Telemetry audit log error after restore: " + text;
        else
            qCWarning(lcBackupService).noquote() << "Yedekleme audit olayı kaydedilemedi: " + text;
    }
}

// Acts only when the database file is missing while its .bak exists, which is the state a restore
// leaves when it stops after moving the old file aside and before the new one is in place. It has
// to run before anything creates a file under that name, because an existing one makes it return
// at once.
void BackupService::recoverInterruptedRestore(const QString &databasePath)
{
    if (QFileInfo::exists(databasePath)
        || !QFileInfo::exists(databasePath + QStringLiteral(".bak")))
        return;
    for (const QString &suffix : kCompanions) {
        const QString aside = databasePath + suffix + QStringLiteral(".bak");
        // A companion still under its own name is kept. If a restore stopped after moving only the
        // main file, shop.db.bak goes back to shop.db, and shop.db-wal, never moved, stays beside
        // it.
        if (QFileInfo::exists(aside) && !QFileInfo::exists(databasePath + suffix)) {
            if (QFile::rename(aside, databasePath + suffix))
                qCWarning(lcBackupService).noquote()
                        << "[BackupService] Put back after an interrupted restore: " + databasePath
                                + suffix;
        }
    }
}

} // namespace korvane
