#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/background_log_fold.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/file/database_file_checks.h"
#include "infrastructure/database/schema/schema_invariants.h"
#include "infrastructure/database/migrations/database_migrations.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/repositories/sqlite_invoice_repository.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/gateway/sql_value.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"
#include "platform/prefs/preferences.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <future>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace korvane {
namespace {

// SQLite counts every allocation under one process-wide mutex unless told not to; with report
// and dashboard reads on worker connections, the counter's writes queued on that mutex behind
// them. Nothing here reads the counts. Set as the library loads, before any connection opens.
[[maybe_unused]] const bool kSqliteWithoutMemoryCounts = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

} // namespace

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

void logFailure(const QString &line, const std::exception &error, const QString &context)
{
    qCWarning(lcDatabase).noquote() << line + errorText(error);
    TelemetryService::instance().logError(ErrorInfo(error), currentStackTrace(), context);
}

void logLine(const QString &line)
{
    qCInfo(lcDatabase).noquote() << line;
}

// A database file SQLite cannot read soundly, found while opening; carries the original error.
class DamagedDatabaseError : public AppError
{
public:
    explicit DamagedDatabaseError(const std::exception &error)
        : AppError(errorText(error))
        , m_cause(std::current_exception())
    { }
    std::exception_ptr cause() const { return m_cause; }

private:
    std::exception_ptr m_cause;
};

// The program's own upgrade of older files: the numbered steps, then the whole current schema.
// The preference keys the steps copied into the file are removed only once it has committed, so a
// rolled-back upgrade finds them again at the next start.
class LegacySchemaUpgrader final : public SchemaUpgrader
{
public:
    void upgrade(SQLite::Database &db, int oldVersion, int newVersion) override
    {
        m_result = DatabaseMigrations::onUpgrade(
                db, oldVersion, newVersion, Preferences::instance());
    }

    void committed() override
    {
        DatabaseMigrations::removeMigratedPreferences(m_result, Preferences::instance());
        if (!m_result.warnings.isEmpty()) {
            for (const QString &warning : m_result.warnings)
                qCWarning(lcDatabase).noquote() << "⚠️ Upgrade note: " + warning;
            Json fields = Json::object();
            fields["warnings"] = m_result.warnings;
            TelemetryService::instance().logStructured(
                    QStringLiteral("database_upgrade_notes"), LogLevel::warning, fields);
        }
        m_result = {};
    }

private:
    LegacyUpgradeResult m_result;
};

// What one opening carries through its steps.
struct OpeningContext
{
    int busyTimeoutMs;
    SchemaUpgrader &upgrader;
    // The connection that last passed the opening's full integrity check.
    const SQLite::Database *checked = nullptr;
    // The file as its caller checked it a moment ago; the check is not repeated on it.
    const CheckedFile *justChecked = nullptr;
    // Where a log written for another database now lies: set aside, not folded in.
    QString foreignLog;
    // Safety copies of another database, moved aside rather than overwritten by this one's.
    QStringList keptCopies;
    // Where a log beside the file that could not be shown to be its own now lies.
    QString strayLog;
};

// --- the file's identity ------------------------------------------------------------------------
//
// Every legacy file carries a random identity from its first opening on, and the preferences
// remember the identity of the file last opened at the path. A log ("-wal") beside the file was
// written by that file: when the main file in its place carries another identity (a file copied
// over it from another workstation while the old log stayed), the log is not its own and SQLite
// must not replay it. The same identity keeps a safety copy of one database from being
// overwritten by a copy of another.

constexpr const char *kIdentityTable = "file_identity";
const QString kRememberedIdentityKey = QStringLiteral("legacy_database_identity");

std::optional<QString> readIdentity(SQLite::Database &db)
{
    SQLite::Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    table.bind(1, kIdentityTable);
    if (!table.executeStep())
        return std::nullopt;
    SQLite::Statement row(db, "SELECT identity FROM file_identity WHERE id = 1");
    if (!row.executeStep() || row.getColumn(0).isNull())
        return std::nullopt;
    const QString identity = QString::fromStdString(row.getColumn(0).getString());
    if (identity.isEmpty())
        return std::nullopt;
    return identity;
}

// The identity the file carries by itself, without the log beside it: an immutable connection
// reads neither the log nor its shared-memory index, takes no lock and writes nothing (nor does
// it create the index). Throws SQLite's error when the file cannot be read so.
std::optional<QString> identityWithoutLog(const QString &path)
{
    const QString uri
            = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
    SQLite::Database db(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
    return readIdentity(db);
}

// The identity as SQLite sees the file with its log, through a read-only connection (which may
// create the log's index but writes nothing else).
std::optional<QString> identityWithLog(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return readIdentity(db);
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The identity of the file last opened at `path`; none when nothing is remembered for it.
std::optional<QString> rememberedIdentity(const QString &path)
{
    try {
        const std::optional<QStringList> stored
                = Preferences::instance().getStringList(kRememberedIdentityKey);
        if (stored && stored->size() == 2 && stored->at(0) == absolute(path)
            && !stored->at(1).isEmpty())
            return stored->at(1);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Remembered database identity unreadable: "),
                   error,
                   QStringLiteral("db_identity_prefs_failed"));
    }
    return std::nullopt;
}

// Remembers the identity the file at `path` carries in its main file; none forgets, so that no
// log is judged by an identity the file may not hold.
void rememberIdentity(const QString &path, const std::optional<QString> &identity)
{
    try {
        Preferences &prefs = Preferences::instance();
        if (identity) {
            const QStringList value { absolute(path), *identity };
            if (prefs.getStringList(kRememberedIdentityKey) != value)
                prefs.setStringList(kRememberedIdentityKey, value);
        } else if (prefs.containsKey(kRememberedIdentityKey)) {
            prefs.remove(kRememberedIdentityKey);
        }
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Database identity could not be remembered: "),
                   error,
                   QStringLiteral("db_identity_prefs_failed"));
    }
}

// Gives a file without an identity its own. Only then does the check of a log have something to
// go by, so the identity is checkpointed into the main file at once: the check reads the main
// file alone. Answers the identity and whether the main file holds it; none when it could not be
// written (a read-only or full disk), which the opening survives.
std::pair<std::optional<QString>, bool> createIdentity(SQLite::Database &db)
{
    try {
        const QString identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            SQLite::Transaction transaction(db);
            db.exec("CREATE TABLE IF NOT EXISTS file_identity (id INTEGER PRIMARY KEY CHECK (id = "
                    "1), identity TEXT NOT NULL, created_at TEXT NOT NULL)");
            SQLite::Statement insert(db,
                                     "INSERT OR REPLACE INTO file_identity (id, identity, "
                                     "created_at) VALUES (1, ?, ?)");
            insert.bind(1, identity.toStdString());
            insert.bind(2, json::toIso8601(Clock::instance().nowUtc()).toStdString());
            insert.exec();
            transaction.commit();
        }
        SQLite::Statement checkpoint(db, "PRAGMA wal_checkpoint(PASSIVE)");
        checkpoint.executeStep();
        const bool inMainFile = checkpoint.getColumn(0).getInt() == 0
                && checkpoint.getColumn(1).getInt() == checkpoint.getColumn(2).getInt();
        if (!inMainFile)
            logLine(QStringLiteral("⚠️ The new file identity is not in the main file yet."));
        return { identity, inMainFile };
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Database identity could not be written: "),
                   error,
                   QStringLiteral("db_identity_write_failed"));
        return { std::nullopt, false };
    }
}

// --- the log's generation -----------------------------------------------------------------------
//
// A log names no file: one copied beside the file from another database, or from an older copy of
// this one, looks to SQLite just like the file's own and would be folded in. What ties a log to its
// file is the generation it is in (its checkpoint sequence and salts, new each time a checkpoint
// starts the log over), which this program records for the path as soon as a commit of its own
// shows it a new one. A log in the recorded generation, or in the next one (a checkpoint started
// it over and the program ended before that commit was recorded), is the file's own. Before the
// opening writes, the record says "fresh" when no log is there: the first commit will start a
// new log, of checkpoint sequence 0, and a start cut short before it was recorded leaves just that.

const QString kLogGenerationKey = QStringLiteral("legacy_database_log");
const QString kFreshLog = QStringLiteral("fresh");

std::optional<QString> recordedGeneration(const QString &path)
{
    try {
        const std::optional<QStringList> stored
                = Preferences::instance().getStringList(kLogGenerationKey);
        if (stored && stored->size() == 2 && stored->at(0) == absolute(path))
            return stored->at(1);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Recorded log generation unreadable: "),
                   error,
                   QStringLiteral("db_log_generation_failed"));
    }
    return std::nullopt;
}

// The program's own log at one path, watched from the commits of its connections (one thread).
struct LogWatch
{
    QString path;
    BackgroundLogFold fold;
};

LogWatch &logWatch(const QString &path)
{
    static std::map<QString, LogWatch> watches;
    const QString file = absolute(path);
    LogWatch &watch = watches.try_emplace(file, LogWatch { file, BackgroundLogFold(file) })
                              .first->second;
    return watch;
}

// Records `generation` for the path. A record that cannot be kept is dropped: without one no log
// is judged by its generation, so the file's own is never set aside for a stale record.
void recordGeneration(const QString &path, const QString &generation)
{
    if (recordedGeneration(path) == generation)
        return;
    Preferences &prefs = Preferences::instance();
    try {
        prefs.setStringList(kLogGenerationKey, { absolute(path), generation });
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Log generation could not be recorded: "),
                   error,
                   QStringLiteral("db_log_generation_failed"));
        try {
            prefs.remove(kLogGenerationKey);
        } catch (const std::exception &) {
            // Logged above; the next opening finds the older record.
        }
    }
}

// After every commit: records a generation the log has just entered, and has the log folded in
// where SQLite's own automatic checkpoint, which this hook replaces, would.
int onCommit(void *arg, sqlite3 *, const char *, int frames)
{
    auto *watch = static_cast<LogWatch *>(arg);
    DatabaseOpening::recordLogGeneration(watch->path);
    watch->fold.afterCommit(frames);
    return SQLITE_OK;
}

void watchLog(SQLite::Database &db, const QString &path)
{
    LogWatch &watch = logWatch(path);
    try {
        watch.fold.setMark(db.execAndGet("PRAGMA wal_autocheckpoint").getInt());
    } catch (const std::exception &) {
        watch.fold.setMark(1000);
    }
    sqlite3_wal_hook(db.getHandle(), &onCommit, &watch);
}

// Whether the log beside the file can be shown to be the file's own by its generation.
bool generationBelongs(const QString &path)
{
    const WalLogProbe log = DatabaseFileChecks::probeWalLog(DatabaseFiles::walPath(path));
    if (!log.valid || log.committedFrames == 0)
        return true; // SQLite folds in nothing of it
    if (log.pageSize != DatabaseFileChecks::readPageSize(path))
        return false;
    const std::optional<QString> recorded = recordedGeneration(path);
    if (!recorded)
        return true; // nothing recorded to judge by: a workstation from before the record
    if (*recorded == kFreshLog)
        return log.checkpointSequence == 0;
    if (*recorded == log.generation())
        return true;
    const QStringList parts = recorded->split(QLatin1Char(':'));
    bool sequenceOk = false;
    bool saltOk = false;
    const quint32 sequence = parts.value(0).toUInt(&sequenceOk);
    const quint32 salt1 = parts.value(1).toUInt(&saltOk);
    return parts.size() == 3 && sequenceOk && saltOk && log.checkpointSequence == sequence + 1
            && log.salt1 == salt1 + 1;
}

// Ends an accepted opening: the log is folded in whole and cut off, so the next write starts a
// generation of its own, and one write at once makes the record name it. No copy of a log from
// before this opening, the file's own included, is taken for the file's own again.
void startNewLogGeneration(SQLite::Database &db)
{
    try {
        SQLite::Statement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        checkpoint.executeStep();
        db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "⚠️ The log could not be started over: "
                        + errorText(error);
    }
}

// What the record says before the opening writes: the generation of the log it has accepted, or
// a fresh log to come.
void recordGenerationBeforeWriting(const QString &path)
{
    const WalLogProbe log = DatabaseFileChecks::probeWalLog(DatabaseFiles::walPath(path));
    recordGeneration(path, log.valid && log.committedFrames > 0 ? log.generation() : kFreshLog);
}

bool holdsLog(const QString &path)
{
    const QFileInfo wal(DatabaseFiles::walPath(path));
    return wal.exists() && wal.size() > 0;
}

// What the opening learnt of the log beside an existing file before SQLite saw it.
struct LogCheck
{
    // A log with something in it lies beside the file (and was not set aside).
    bool logPresent = false;
    // The identity read from the main file alone; unset when it could not be read.
    std::optional<std::optional<QString>> ownIdentity;
};

// Runs only when a log is there. The log was written for the file last opened here (the
// remembered identity): when the file in place carries another identity, the log is moved aside
// with its index instead of being replayed into it. A main file that shows no identity of its own
// may be one whose last checkpoint was cut short, its log holding the rest: its log is its own
// when, read with it, the file is the remembered one. Nothing remembered for the path, or a file
// that cannot be read at all, gives no grounds to judge: the log is taken as its own, as SQLite
// takes it.
LogCheck setForeignLogAside(const QString &path, OpeningContext &context)
{
    LogCheck check;
    check.logPresent = holdsLog(path);
    if (!check.logPresent)
        return check;
    try {
        check.ownIdentity = identityWithoutLog(path);
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "⚠️ The file's identity could not be read "
                                "without its log: "
                        + errorText(error);
    }
    const std::optional<QString> remembered = rememberedIdentity(path);
    const auto sameFile = [&] {
        if (!remembered || (check.ownIdentity && *check.ownIdentity == remembered))
            return true;
        if (!check.ownIdentity || !*check.ownIdentity) {
            try {
                return identityWithLog(path) == remembered;
            } catch (const std::exception &error) {
                logFailure(QStringLiteral("⚠️ The file's identity could not be read; its log is "
                                          "judged by its generation alone: "),
                           error,
                           QStringLiteral("db_identity_unreadable"));
                return true;
            }
        }
        return false;
    };
    // Moves the log out of SQLite's way and says why; answers where it now lies.
    const auto setAside = [&](const char *why, const QString &event, Json fields) {
        const QString aside = DatabaseFiles::moveLogAside(path, Clock::instance().nowMs());
        check.logPresent = false;
        qCWarning(lcDatabase).noquote()
                << QStringLiteral("⚠️ The log beside the database %1; set aside, not folded in: ")
                                .arg(QLatin1String(why))
                        + aside;
        fields["database"] = path;
        fields["log_aside"] = aside;
        TelemetryService::instance().logStructured(event, LogLevel::critical, fields);
        return aside;
    };
    if (sameFile()) {
        if (!generationBelongs(path)) {
            Json fields = Json::object();
            fields["recorded_generation"] = recordedGeneration(path).value_or(QString());
            context.strayLog = setAside("is not of its own generation",
                                        QStringLiteral("database_stray_log_set_aside"),
                                        std::move(fields));
        }
        return check;
    }
    Json fields = Json::object();
    fields["file_identity"]
            = check.ownIdentity ? check.ownIdentity->value_or(QString()) : QString();
    fields["remembered_identity"] = *remembered;
    context.foreignLog = setAside("belongs to another file",
                                  QStringLiteral("database_foreign_log_set_aside"),
                                  std::move(fields));
    return check;
}

// Whether the safety copy at `copy` was taken of another database than the one with `identity`:
// its own identity says so, or, for a copy from before identities, the file in place is not the
// one last opened here (`fileChanged`). A copy that cannot be read is no one's: it is replaced as
// before.
bool isAnotherDatabasesCopy(const QString &copy,
                            const std::optional<QString> &identity,
                            bool fileChanged)
{
    if (!QFileInfo::exists(copy))
        return false;
    try {
        const std::optional<QString> copyIdentity = identityWithoutLog(copy);
        return copyIdentity ? copyIdentity != identity : fileChanged;
    } catch (const std::exception &) {
        return false;
    }
}

// Moves a safety copy of another database out of the way of this one's, to its name followed by
// ".replaced_" and milliseconds since 1970. Throws DatabaseFileException when it cannot.
void keepCopyAside(const QString &copy, OpeningContext &context)
{
    const QString aside = DatabaseFiles::asidePath(
            copy, Clock::instance().nowMs(), QStringLiteral(".replaced_"));
    DatabaseFiles::move(copy, aside);
    context.keptCopies << aside;
    logLine(QStringLiteral("📦 Safety copy of another database kept aside: ") + aside);
}

QString coreNextMessage(const QString &path)
{
    return QStringLiteral("Şema sınırı ihlali: \"") + path
            + QStringLiteral(
                    "\" dosyasının Core Next şemasına ait olduğu doğrulandı (user_version: "
                    "3, Core Next tabloları mevcut). Legacy DatabaseManager (şema sürümü ")
            + QString::number(kLegacySchemaVersion)
            + QStringLiteral(
                    ") bu veritabanına bağlanamaz ve legacy migration/trigger uygulayamaz. "
                    "Core Next veritabanı CoreAppDatabase üzerinden açılmalıdır.");
}

void refuseNewer(int version)
{
    if (version <= kLegacySchemaVersion)
        return;
    throw IncompatibleDatabaseSchemaException(
            QStringLiteral("Bilinmeyen veya daha yüksek şema sürümü: %1 > %2. Güvensiz açılış veya "
                           "şema geri alma engellendi (fail-closed).")
                    .arg(version)
                    .arg(kLegacySchemaVersion));
}

void requireSound(SQLite::Database &db)
{
    const QString answer = DatabaseFileChecks::integrityCheck(db);
    if (answer != QLatin1String("ok"))
        throw DatabaseIntegrityException(answer);
}

// Closing a connection folds its log into the main file and deletes the log.
void setCheckpointOnClose(SQLite::Database &db, bool fold)
{
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, fold ? 0 : 1, nullptr);
}

// `keepLog`: a log with something in it lay beside the file. Until the opening has accepted the
// file, closing the connection must not fold that log in: a refused or failed file stays byte for
// byte as it was, log and all. (Without such a log the close folds in nothing and takes away the
// empty log it created.)
std::unique_ptr<SQLite::Database>
openConnection(const QString &path, const OpeningContext &context, bool keepLog)
{
    auto db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    setCheckpointOnClose(*db, !keepLog);
    db->tryExec("PRAGMA busy_timeout = " + std::to_string(context.busyTimeoutMs));
    watchLog(*db, path);
    return db;
}

void configure(SQLite::Database &db)
{
    db.tryExec("PRAGMA journal_mode = WAL");
    db.tryExec("PRAGMA synchronous = FULL");
    // Upgrades rebuild tables others refer to; an enforced key would cascade into child rows.
    db.exec("PRAGMA foreign_keys = OFF");
}

void insertWalkInCustomer(SQLite::Database &db, const QString &now)
{
    SQLite::Statement insert(db,
                             "INSERT OR IGNORE INTO customers (id, name, email, phone, balance, "
                             "status, created_at, updated_at) VALUES ('', 'Peşin Müşteri', '', '', "
                             "0.0, 'active', ?, ?)");
    insert.bind(1, now.toStdString());
    insert.bind(2, now.toStdString());
    insert.exec();
}

// Creation in one exclusive transaction, or the upgrade followed by a check that the file now has
// everything a new one has; the version is stored in the same transaction. Either all of it is
// kept or none of it.
void createOrUpgrade(SQLite::Database &db, int version, OpeningContext &context)
{
    if (version == kLegacySchemaVersion)
        return;
    const bool upgrading = version > 0;
    {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::EXCLUSIVE);
        try {
            if (upgrading) {
                context.upgrader.upgrade(db, version, kLegacySchemaVersion);
                DatabaseTriggers::createTriggers(db);
                const QStringList missing = SchemaInvariants::missingSchemaObjects(db);
                if (!missing.isEmpty()) {
                    throw StateError(QStringLiteral("the upgraded file lacks ")
                                     + missing.join(QStringLiteral(", ")));
                }
            } else {
                DatabaseOpening::onCreate(db);
            }
            db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
            transaction.commit();
        } catch (const std::exception &error) {
            if (!upgrading || DatabaseFileChecks::isDamageError(error))
                throw;
            throw DatabaseUpgradeException(version, kLegacySchemaVersion, errorText(error));
        }
    }
    if (upgrading)
        context.upgrader.committed();
}

void runOpeningCheck(SQLite::Database &db, OpeningContext &context, bool knownSound)
{
    context.checked = nullptr;
    db.exec("PRAGMA foreign_keys = ON");
    if (!knownSound)
        requireSound(db);
    context.checked = &db;
    db.tryExec("ALTER TABLE customers ADD COLUMN address TEXT;");
    db.tryExec("UPDATE customers SET normalized_name = LOWER(name) WHERE (normalized_name IS NULL "
               "OR normalized_name = '') AND name IS NOT NULL AND name != ''");
    try {
        insertWalkInCustomer(db, json::toIso8601(Clock::instance().nowUtc()));
    } catch (const SQLite::Exception &) {
        // The walk-in customer is written again after the opening; a refusal here is harmless.
    }
}

// Only reported: startup goes on so that synchronisation can bring the missing parent rows.
void reportForeignKeys(const ForeignKeyFinding &found)
{
    if (found.violations == 0)
        return;
    qCWarning(lcDatabase).noquote() << QStringLiteral("⚠️ %1 legacy/sync foreign-key "
                                                      "anomalies detected in: %2. Startup will "
                                                      "continue so synchronization can "
                                                      "materialize the missing parent records.")
                                               .arg(found.violations)
                                               .arg(found.tables.join(QLatin1Char(',')));
}

// The last known good copy: taken only of a file that has just passed its check. `ready`: a copy
// of that checked file its caller already made, which takes the place of a new one.
void takeSafeSnapshot(SQLite::Database &db, const QString &path, const QString &ready = {})
{
    try {
        if (!ready.isEmpty()) {
            DatabaseFiles::adoptCopy(ready, DatabaseFiles::safeSnapshotPath(path));
            return;
        }
        DatabaseFiles::writeCopy(db, DatabaseFiles::safeSnapshotPath(path));
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Safe snapshot failed: "),
                   error,
                   QStringLiteral("db_safe_snapshot_failed"));
    }
}

// `logIsItsOwn`: the log beside the file came with it (a restored copy), so it is not checked.
std::unique_ptr<SQLite::Database>
openChecked(const QString &path, OpeningContext &context, bool logIsItsOwn = false)
{
    // An empty file that reaches here is what a start killed while it created the file leaves
    // (one where a database was is recovered first); SQLite takes it for a new database, and so
    // does the opening.
    const bool existed = QFileInfo(path).size() > 0;
    // Read before anything below can touch the file. A log may be set aside or replayed below,
    // so only a file checked without one is trusted.
    const bool knownSound = existed && context.justChecked && !context.justChecked->hasLog()
            && context.justChecked->stillDescribes(path);
    LogCheck log;
    if (existed) {
        if (DatabaseFileChecks::isCoreNextDatabase(path))
            throw IncompatibleDatabaseSchemaException(coreNextMessage(path));
        refuseNewer(DatabaseFileChecks::readDatabaseUserVersion(path));
        if (logIsItsOwn)
            log.logPresent = holdsLog(path);
        else
            log = setForeignLogAside(path, context);
    } else if (holdsLog(path)) {
        // A log whose file is gone belongs to no file SQLite could open here; it would delete it
        // when it creates the new file.
        context.foreignLog = DatabaseFiles::moveLogAside(path, Clock::instance().nowMs());
        qCWarning(lcDatabase).noquote() << "⚠️ A log without its database file was set "
                                "aside: "
                        + context.foreignLog;
    }
    recordGenerationBeforeWriting(path);
    try {
        auto db = openConnection(path, context, existed && holdsLog(path));
        // A log not yet folded into the file can hold a newer version than its header. It is
        // read before anything is set on the file.
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        refuseNewer(version);
        configure(*db);

        const std::optional<QString> found = existed ? readIdentity(*db) : std::nullopt;
        const std::optional<QString> remembered = rememberedIdentity(path);
        const bool fileChanged = existed && remembered && found != remembered;
        if (existed && version < kLegacySchemaVersion) {
            requireSound(*db);
            if (version > 0) {
                const QString backup = DatabaseFiles::upgradeBackupPath(path);
                if (isAnotherDatabasesCopy(backup, found, fileChanged))
                    keepCopyAside(backup, context);
                DatabaseFiles::writeCopy(*db, backup);
            }
        }
        createOrUpgrade(*db, version, context);
        const bool trusted = knownSound && version == kLegacySchemaVersion;
        runOpeningCheck(*db, context, trusted);

        std::optional<QString> identity = found;
        // Without a log, or with one whose file was read alone, the main file holds what the
        // connection sees of the identity.
        bool inMainFile = !log.logPresent || (log.ownIdentity && *log.ownIdentity == found);
        if (!identity)
            std::tie(identity, inMainFile) = createIdentity(*db);
        // The foreign-key check reads most of the file again: it runs on a reading connection of
        // its own while the safety copy is written, after the opening's last write to what it
        // reads. A file its caller has just checked with its keys is not read for them again.
        std::optional<ForeignKeyFinding> foreignKeys
                = trusted ? context.justChecked->foreignKeys : std::nullopt;
        std::future<std::optional<ForeignKeyFinding>> checkingKeys;
        if (!foreignKeys && existed)
            checkingKeys = DatabaseFileChecks::startForeignKeyCheckOf(path);
        if (existed) {
            const QString snapshot = DatabaseFiles::safeSnapshotPath(path);
            bool replaceable = true;
            if (isAnotherDatabasesCopy(snapshot, identity, fileChanged)) {
                try {
                    keepCopyAside(snapshot, context);
                } catch (const std::exception &error) {
                    // Another database's last good copy is never overwritten.
                    logFailure(QStringLiteral(
                                       "⚠️ Safe snapshot of another database left in place; "
                                       "no new snapshot taken: "),
                               error,
                               QStringLiteral("db_safe_snapshot_failed"));
                    replaceable = false;
                }
            }
            // The caller's copy holds what the file held when it was checked, identity included;
            // it serves only while nothing was written to the file since but the opening's own
            // repeatable touches.
            const QString ready = trusted && found && identity == found
                            && QFileInfo(context.justChecked->copy).size() == context.justChecked->size
                    ? context.justChecked->copy
                    : QString();
            if (replaceable)
                takeSafeSnapshot(*db, path, ready);
        }
        if (checkingKeys.valid())
            foreignKeys = checkingKeys.get();
        reportForeignKeys(foreignKeys ? *foreignKeys : DatabaseFileChecks::foreignKeyCheck(*db));
        rememberIdentity(
                path, inMainFile || (identity && identity == remembered) ? identity : std::nullopt);

        try {
            insertWalkInCustomer(*db, json::nowIso8601());
        } catch (const std::exception &) {
            // Only a database without the customers table refuses it; the invariants say so.
        }
        try {
            DatabaseSchema::createViews(*db);
        } catch (const std::exception &error) {
            qCWarning(lcDatabase).noquote() << "⚠️ Ledger views could not be recreated: "
                            + errorText(error);
        }
        try {
            // Here too, not only at the invoices' first use, so a pulled invoice finds its table
            // on every workstation.
            SqliteInvoiceRepository::ensureTable(*db);
        } catch (const std::exception &error) {
            qCWarning(lcDatabase).noquote() << "⚠️ Invoice table could not be created: "
                            + errorText(error);
        }
        setCheckpointOnClose(*db, true);
        startNewLogGeneration(*db);
        return db;
    } catch (const std::exception &error) {
        if (DatabaseFileChecks::isDamageError(error))
            throw DamagedDatabaseError(error);
        if (dynamic_cast<const SQLite::Exception *>(&error))
            sql::rethrowTranslated(std::current_exception());
        throw;
    }
}

// The safe snapshot, else the upgrade backup, whichever passes the check a database must pass.
QString soundSafetyCopy(const QString &path)
{
    for (const QString &copy :
         { DatabaseFiles::safeSnapshotPath(path), DatabaseFiles::upgradeBackupPath(path) }) {
        if (!QFileInfo::exists(copy))
            continue;
        const DatabaseFileCheck check = DatabaseFileChecks::checkDatabaseFile(copy);
        if (check.isSound() && check.version <= kLegacySchemaVersion
            && !DatabaseFileChecks::isCoreNextDatabase(copy))
            return copy;
        qCWarning(lcDatabase).noquote() << "⚠️ Safety copy failed its check and is not "
                                "used: "
                        + copy + QStringLiteral(" (") + check.detail + QStringLiteral(")");
    }
    return {};
}

// Moves the damaged file aside and puts a sound copy (or, for a file that is not SQLite at all,
// a new database) in its place. When that fails, the damaged file goes back where it was and the
// original error reaches the caller.
OpenedDatabase recover(const QString &path,
                       const QString &reason,
                       const std::exception_ptr &cause,
                       bool notADatabase,
                       OpeningContext &context)
{
    // Whatever the caller checked is not what is opened now.
    context.justChecked = nullptr;
    const QString source = soundSafetyCopy(path);
    if (source.isEmpty() && !notADatabase)
        std::rethrow_exception(cause);

    DatabaseRecovery recovery;
    recovery.reason = reason;
    recovery.restoredFrom = source;
    recovery.damagedFile = DatabaseFiles::moveAside(path, Clock::instance().nowMs());
    logLine(QStringLiteral("📦 Quarantined corrupted DB to ") + recovery.damagedFile);

    OpenedDatabase opened;
    try {
        if (source.isEmpty()) {
            logLine(QStringLiteral("🆕 No sound safety copy; creating a new database."));
        } else {
            logLine(QStringLiteral("🛡️ Attempting automatic recovery from safe snapshot: ")
                    + source);
            DatabaseFiles::copyClosed(source, path);
            logLine(QStringLiteral("🔄 Re-opening restored safe database..."));
        }
        opened.db = openChecked(path, context, true);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("❌ Safe snapshot recovery re-open failed: "),
                   error,
                   QStringLiteral("db_snapshot_recovery_failed"));
        try {
            DatabaseFiles::remove(path);
            DatabaseFiles::move(recovery.damagedFile, path);
        } catch (const std::exception &putBack) {
            qCWarning(lcDatabase).noquote() << "❌ Damaged file stays at "
                            + recovery.damagedFile + QStringLiteral(": ") + errorText(putBack);
        }
        std::rethrow_exception(cause);
    }

    Json fields = Json::object();
    fields["reason"] = recovery.reason;
    fields["damaged_file"] = recovery.damagedFile;
    fields["restored_from"] = recovery.restoredFrom;
    TelemetryService::instance().logStructured(
            QStringLiteral("database_file_recovered"), LogLevel::critical, fields);
    opened.recovery = std::move(recovery);
    return opened;
}

// A file this program cannot open or read says nothing of its contents: held by another program
// or with broken permissions, it is not damaged, and nothing may be moved or created in its place.
[[noreturn]] void refuseUnreadable(const QString &path, const QString &reason)
{
    qCWarning(lcDatabase).noquote() << "❌ Database file could not be opened or read: " + path
                    + QStringLiteral(" (") + reason + QStringLiteral(")");
    throw DatabaseFileUnreadableException(path, reason);
}

void requireReadableLog(const QString &path)
{
    const QString wal = DatabaseFiles::walPath(path);
    if (!QFileInfo::exists(wal))
        return;
    QFile log(wal);
    if (!log.open(QIODevice::ReadOnly))
        refuseUnreadable(wal, log.errorString());
}

// Whether a database lay at `path` before: one was opened there or a safety copy was taken of one.
// An empty file is then that database cut to nothing, not one a first start had just created.
bool wasADatabase(const QString &path)
{
    return rememberedIdentity(path) || QFileInfo::exists(DatabaseFiles::safeSnapshotPath(path))
            || QFileInfo::exists(DatabaseFiles::upgradeBackupPath(path));
}

OpenedDatabase initializeWith(const QString &path, OpeningContext &context)
{
    QDir().mkpath(QFileInfo(path).absolutePath());

    const DatabaseHeaderProbe header = DatabaseFileChecks::probeDatabaseHeader(path);
    if (header.state == DatabaseHeaderProbe::State::Unreadable)
        refuseUnreadable(path, header.detail);
    if (header.state == DatabaseHeaderProbe::State::NotDatabase && QFileInfo(path).size() > 0) {
        qCWarning(lcDatabase).noquote()
                << "⚠️ Encrypted or corrupt database file detected.";
        const SqliteException notADatabase(
                QStringLiteral("file is not a database"), SQLITE_NOTADB, SQLITE_NOTADB);
        return recover(
                path, notADatabase.message(), std::make_exception_ptr(notADatabase), true, context);
    }
    if (header.state == DatabaseHeaderProbe::State::NotDatabase && wasADatabase(path)) {
        qCWarning(lcDatabase).noquote() << "⚠️ The database file is empty.";
        const SqliteException emptied(
                QStringLiteral("the database file is empty"), SQLITE_NOTADB, SQLITE_NOTADB);
        return recover(path, emptied.message(), std::make_exception_ptr(emptied), true, context);
    }
    requireReadableLog(path);
    try {
        return { openChecked(path, context), std::nullopt };
    } catch (const DamagedDatabaseError &damage) {
        logFailure(QStringLiteral("❌ Database open failed: "),
                   damage,
                   QStringLiteral("db_open_failed"));
        return recover(path, damage.message(), damage.cause(), false, context);
    }
}

} // namespace

QString DatabaseRecovery::message() const
{
    QStringList sentences;
    if (!strayLog.isEmpty()) {
        sentences << QStringLiteral("Veritabanı dosyasının yanında, bu dosyaya ait olduğu "
                                    "doğrulanamayan bir günlük dosyası bulundu. Dosyaya işlenmedi "
                                    "ve silinmeden kenara alındı (")
                        + QFileInfo(strayLog).fileName()
                        + QStringLiteral("). Bu dosyayı siz yerleştirmediyseniz programı kapatıp "
                                         "teknik destekle iletişime geçin.");
    }
    if (!foreignLog.isEmpty() || !keptCopies.isEmpty()) {
        sentences << QStringLiteral("Veritabanı dosyası, bu bilgisayarda en son kullanılan "
                                    "veritabanından farklı.");
        if (!foreignLog.isEmpty()) {
            sentences << QStringLiteral("Yanında kalan günlük dosyası önceki veritabanına ait "
                                        "olduğu için bu dosyaya işlenmedi ve silinmeden kenara "
                                        "alındı (")
                            + QFileInfo(foreignLog).fileName() + QStringLiteral(").");
        }
        if (!keptCopies.isEmpty()) {
            QStringList names;
            for (const QString &copy : keptCopies)
                names << QFileInfo(copy).fileName();
            sentences << QStringLiteral("Önceki veritabanının güvenlik kopyası üzerine yazılmadı, "
                                        "silinmeden kenara alındı (")
                            + names.join(QStringLiteral(", ")) + QStringLiteral(").");
        }
        sentences << QStringLiteral("Bu dosyayı siz yerleştirmediyseniz programı kapatıp teknik "
                                    "destekle iletişime geçin.");
    }
    if (!damagedFile.isEmpty()) {
        const QString aside = QFileInfo(damagedFile).fileName();
        if (restoredFrom.isEmpty()) {
            sentences << QStringLiteral(
                                 "Veritabanı dosyası okunamadı ve silinmeden kenara alındı (")
                            + aside + QStringLiteral("). Yeni, boş bir veritabanı oluşturuldu.");
        } else {
            sentences << QStringLiteral("Veritabanı dosyası hasarlı bulundu ve silinmeden kenara "
                                        "alındı (")
                            + aside
                            + QStringLiteral("). Son sağlam kopya geri yüklendi; o kopyadan sonra "
                                             "girilen kayıtlar eksik olabilir.");
        }
    }
    return sentences.join(QLatin1Char(' '));
}

OpenedDatabase DatabaseOpening::initializeDatabase(const QString &path,
                                                   int busyTimeoutMs,
                                                   std::shared_ptr<SchemaUpgrader> upgrader,
                                                   const CheckedFile *justChecked)
{
    LegacySchemaUpgrader builtIn;
    OpeningContext context { busyTimeoutMs, upgrader ? *upgrader : builtIn };
    context.justChecked = justChecked;
    OpenedDatabase opened = initializeWith(path, context);
    opened.integrityPassed = opened.db && context.checked == opened.db.get();
    if (!context.strayLog.isEmpty()) {
        if (!opened.recovery)
            opened.recovery.emplace();
        opened.recovery->strayLog = context.strayLog;
    }
    if (!context.foreignLog.isEmpty() || !context.keptCopies.isEmpty()) {
        if (!opened.recovery)
            opened.recovery.emplace();
        opened.recovery->foreignLog = context.foreignLog;
        opened.recovery->keptCopies = context.keptCopies;
        Json fields = Json::object();
        fields["database"] = path;
        fields["foreign_log"] = context.foreignLog;
        fields["kept_copies"] = context.keptCopies;
        TelemetryService::instance().logStructured(
                QStringLiteral("database_file_changed_identity"), LogLevel::warning, fields);
    }
    return opened;
}

void DatabaseOpening::recordLogGeneration(const QString &path)
{
    const WalLogProbe log = DatabaseFileChecks::probeWalLog(DatabaseFiles::walPath(path), false);
    if (log.valid)
        recordGeneration(path, log.generation());
}

void DatabaseOpening::onCreate(SQLite::Database &db)
{
    DatabaseSchema::createAll(db);
    insertDefaultData(db);
}

void DatabaseOpening::insertDefaultData(SQLite::Database &db)
{
    const QString now = json::nowIso8601();
    Json settings = Json::object();
    settings["business_name"] = "";
    settings["business_phone"] = "";
    settings["business_address"] = "";
    settings["currency"] = "₺";
    settings["owner_name"] = "";
    settings["business_email"] = "";
    settings["business_city"] = "";
    settings["business_district"] = "";
    settings["business_type"] = "";
    settings["printer_port"] = 9100;
    settings["paper_width"] = 80;
    settings["print_receipt"] = 1;
    settings["print_qr_code"] = 0;
    settings["print_product_details"] = 1;
    settings["print_barcode"] = 0;
    settings["print_copies"] = 1;
    settings["vat_categories"] = "[]";
    settings["sms_enabled"] = 0;
    settings["qr_enabled"] = 0;
    settings["sms_auto_debt_reminder_enabled"] = 0;
    settings["sms_auto_debt_reminder_days"] = 15;
    settings["sms_auto_debt_reminder_min_amount"] = 100.0;
    settings["label_printer_enabled"] = 0;
    settings["label_printer_name"] = nullptr;
    settings["label_printer_ip"] = "";
    settings["label_printer_port"] = 9100;
    settings["label_printer_copies"] = 1;
    settings["label_printer_language"] = "tspl";
    settings["label_width_mm"] = 50;
    settings["label_height_mm"] = 30;
    settings["label_gap_mm"] = 2;
    settings["label_auto_detect_gap"] = 0;
    settings["label_dpi"] = 203;
    settings["admin_pin_code"] = nullptr;
    settings["created_at"] = now;
    settings["debug_mode"] = 0;
    settings["sound_notification_enabled"] = 0;
    settings["qr_format"] = "type|id|timestamp|customerId|amount|hash";

    std::string columns;
    std::string marks;
    SqlArgs values;
    for (const auto &[column, value] : settings.items()) {
        columns += (columns.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    SQLite::Statement insertSettings(
            db, "INSERT INTO settings (" + columns + ") VALUES (" + marks + ")");
    sql::bindAll(insertSettings, values);
    insertSettings.exec();

    SQLite::Statement insertCustomer(db,
                                     "INSERT INTO customers (id, name, email, phone, balance, "
                                     "credit_limit, status, created_at, updated_at) VALUES ('', "
                                     "'Peşin Müşteri', '', '', 0.0, 0.0, 'active', ?, ?)");
    insertCustomer.bind(1, now.toStdString());
    insertCustomer.bind(2, now.toStdString());
    insertCustomer.exec();
}

} // namespace korvane
