/*
 * Opens the legacy database at a path, creating, upgrading or recovering the file as needed, and
 * returns the connection with a note of any recovery. initializeDatabase sets aside files that are
 * not SQLite; openChecked refuses foreign or newer schemas, creates or upgrades in one
 * transaction, checks the result and copies it. Damage travels as DamagedDatabaseError to recover,
 * which calls openChecked rather than initializeDatabase, so one recovery cannot start another. A
 * static pointer remembers which connection passed the integrity check until takeIntegrityPassed
 * consumes it. Foreign keys stay off until the transaction has ended.
 */
#include "infrastructure/database/database_opening.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/database/database_exceptions.h"
#include "infrastructure/database/database_files.h"
#include "infrastructure/database/database_manager.h"
#include "infrastructure/database/database_storage_support.h"
#include "infrastructure/database/migrations/database_migrations.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/sql_value.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"
#include "platform/prefs/preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace korvane {
namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

void logFailure(const QString &line, const std::exception &error, const QString &context)
{
    qWarning().noquote() << QStringLiteral("[DatabaseManager] ") + line + errorText(error);
    TelemetryService::instance().logError(ErrorInfo(error), currentStackTrace(), context);
}

void logLine(const QString &line)
{
    qInfo().noquote() << QStringLiteral("[DatabaseManager] ") + line;
}

// A database file SQLite cannot read soundly, found while opening; carries the original error.
class DamagedDatabaseError : public AppError
{
public:
    // Must be constructed inside a catch handler: current_exception() is null elsewhere, and
    // recover rethrows this cause when it has no copy to restore.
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
        // The result is kept in the object because committed() needs it after the transaction has
        // ended.
        m_result = DatabaseMigrations::onUpgrade(
                db, oldVersion, newVersion, Preferences::instance());
    }

    void committed() override
    {
        DatabaseMigrations::removeMigratedPreferences(m_result, Preferences::instance());
        if (!m_result.warnings.isEmpty()) {
            for (const QString &warning : m_result.warnings)
                qWarning().noquote() << "[DatabaseManager] ⚠️ Upgrade note: " + warning;
            Json fields = Json::object();
            fields["warnings"] = m_result.warnings;
            TelemetryService::instance().logStructured(
                    QStringLiteral("database_upgrade_notes"), LogLevel::warning, fields);
        }
        // Cleared so that a later upgrade in the same process does not report these warnings
        // again.
        m_result = {};
    }

private:
    LegacyUpgradeResult m_result;
};

// A null pointer here means the built-in upgrader is in use.
std::shared_ptr<SchemaUpgrader> &installedUpgrader()
{
    static std::shared_ptr<SchemaUpgrader> upgrader;
    return upgrader;
}

SchemaUpgrader &upgrader()
{
    // Static, so that upgrade() and the later committed() reach the same object and its stored
    // result.
    static LegacySchemaUpgrader builtIn;
    return installedUpgrader() ? *installedUpgrader() : builtIn;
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

// The current version passes; anything above it throws, since this code has no steps for going
// back.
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
    // SQLite's integrity check answers "ok" when it finds nothing, and otherwise describes the
    // problems. That description becomes the exception's text.
    const QString answer = DatabaseStorageSupport::integrityCheck(db);
    if (answer != QLatin1String("ok"))
        throw DatabaseIntegrityException(answer);
}

std::unique_ptr<SQLite::Database> openConfigured(const QString &path)
{
    // The create flag makes a missing file appear here, which is why openChecked records
    // beforehand whether it existed.
    auto db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->tryExec("PRAGMA busy_timeout = " + std::to_string(DatabaseManager::busyTimeoutMs()));
    db->tryExec("PRAGMA journal_mode = WAL");
    // In WAL mode, FULL syncs the log at each commit, so a committed sale survives a power cut at
    // the price of slower writes.
    db->tryExec("PRAGMA synchronous = FULL");
    // Upgrades rebuild tables others refer to; an enforced key would cascade into child rows.
    db->exec("PRAGMA foreign_keys = OFF");
    return db;
}

void insertWalkInCustomer(SQLite::Database &db, const QString &now)
{
    // OR IGNORE skips the insert when it would break a uniqueness rule, so repeating it does not
    // overwrite the balance of a row already there.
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
void createOrUpgrade(SQLite::Database &db, int version)
{
    if (version == kLegacySchemaVersion)
        return;
    // Version 0 is what SQLite reports for a file whose version was never set, so it takes the
    // creation path even when the file already existed.
    const bool upgrading = version > 0;
    {
        // Exclusive, so no other connection can write while tables are rebuilt. Leaving the block
        // by an exception destroys the uncommitted transaction, which rolls it back.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::EXCLUSIVE);
        try {
            if (upgrading) {
                upgrader().upgrade(db, version, kLegacySchemaVersion);
                // Triggers come before the check for missing objects, which compares the upgraded
                // file with everything a new one has.
                DatabaseTriggers::createTriggers(db);
                const QStringList missing = DatabaseStorageSupport::missingSchemaObjects(db);
                if (!missing.isEmpty()) {
                    throw StateError(QStringLiteral("the upgraded file lacks ")
                                     + missing.join(QStringLiteral(", ")));
                }
            } else {
                DatabaseOpening::onCreate(db);
            }
            // user_version lives in the database header and follows the transaction: after a
            // rollback the file still carries its old version, and the next start repeats the
            // upgrade.
            db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
            transaction.commit();
        } catch (const std::exception &error) {
            // Creation errors and damage pass through unchanged, so that openChecked can still
            // recognise damage. Other upgrade errors are wrapped with both version numbers.
            if (!upgrading || DatabaseStorageSupport::isDamageError(error))
                throw;
            throw DatabaseUpgradeException(version, kLegacySchemaVersion, errorText(error));
        }
    }
    // Outside the transaction's block on purpose: committed() deletes the source preferences,
    // which must not happen while a rollback is still possible.
    if (upgrading)
        upgrader().committed();
}

// The last connection whose integrity the opening checked and found sound.
const SQLite::Database *&checkedConnection()
{
    static const SQLite::Database *checked = nullptr;
    return checked;
}

void runOpeningCheck(SQLite::Database &db)
{
    // Cleared before the check, so a failure leaves no old address behind. A new connection could
    // be allocated at the address of a closed one and be taken for checked.
    checkedConnection() = nullptr;
    db.exec("PRAGMA foreign_keys = ON");
    requireSound(db);
    checkedConnection() = &db;
    // Fails when the column already exists. tryExec reports that as a code, which is ignored, so
    // the line can run at each opening.
    db.tryExec("ALTER TABLE customers ADD COLUMN address TEXT;");
    // Fills in blank normalised names and leaves those already set alone, so repeated runs change
    // nothing more.
    db.tryExec("UPDATE customers SET normalized_name = LOWER(name) WHERE (normalized_name IS NULL "
               "OR normalized_name = '') AND name IS NOT NULL AND name != ''");
    try {
        insertWalkInCustomer(db, json::toIso8601(Clock::instance().nowUtc()));
    } catch (const SQLite::Exception &) {
        // The walk-in customer is written again after the opening; a refusal here is harmless.
    }

    SQLite::Statement check(db, "PRAGMA foreign_key_check");
    int violations = 0;
    QStringList tables;
    while (check.executeStep()) {
        // Counts rows but lists each table once: two violations in one table and one in another
        // give 3 and two names.
        ++violations;
        const SQLite::Column table = check.getColumn(0);
        const QString name = table.isNull() ? QStringLiteral("unknown")
                                            : QString::fromStdString(table.getString());
        if (!tables.contains(name))
            tables.append(name);
    }
    if (violations > 0) {
        qWarning().noquote() << QStringLiteral(
                                        "[DatabaseManager] ⚠️ %1 legacy/sync foreign-key "
                                        "anomalies detected in: %2. Startup will continue "
                                        "so synchronization can materialize the missing "
                                        "parent records.")
                                        .arg(violations)
                                        .arg(tables.join(QLatin1Char(',')));
    }
}

// The last known good copy: taken only of a file that has just passed its check.
void takeSafeSnapshot(SQLite::Database &db, const QString &path)
{
    // A failed copy is logged and goes no further: the database itself has passed its check and
    // can be used without a new snapshot.
    try {
        DatabaseFiles::writeCopy(db, DatabaseFiles::safeSnapshotPath(path));
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("⚠️ Safe snapshot failed: "),
                   error,
                   QStringLiteral("db_safe_snapshot_failed"));
    }
}

std::unique_ptr<SQLite::Database> openChecked(const QString &path)
{
    // Taken before openConfigured, which creates a missing file. The answer later decides on the
    // early check, the upgrade backup and the snapshot.
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        // Both refusals come before the writable connection, which would already change the
        // journal mode of a file that belongs to another schema.
        if (DatabaseStorageSupport::isCoreNextDatabase(path))
            throw IncompatibleDatabaseSchemaException(coreNextMessage(path));
        refuseNewer(DatabaseStorageSupport::readDatabaseUserVersion(path));
    }
    try {
        auto db = openConfigured(path);
        // A log not yet folded into the file can hold a newer version than its header.
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        refuseNewer(version);
        // An older file is checked before it is changed, so existing damage is reported as damage
        // and not as a failed upgrade.
        if (existed && version < kLegacySchemaVersion) {
            requireSound(*db);
            // The copy is made after the check and before the first upgrade step, so it holds the
            // old version. A file at version 0 gets none.
            if (version > 0)
                DatabaseFiles::writeCopy(*db, DatabaseFiles::upgradeBackupPath(path));
        }
        createOrUpgrade(*db, version);
        // Runs after the upgrade, so the check covers the file in its final form, and a new file
        // is checked too.
        runOpeningCheck(*db);
        // A file created just now is not copied, so an empty database does not replace an earlier
        // snapshot.
        if (existed)
            takeSafeSnapshot(*db, path);

        try {
            insertWalkInCustomer(*db, json::toIso8601(Clock::instance().now()));
        } catch (const std::exception &) {
            // Only a database without the customers table refuses it; the invariants say so.
        }
        // Views hold no data of their own, so a failure to recreate them is a warning and the
        // connection is still returned.
        try {
            DatabaseSchema::createViews(*db);
        } catch (const std::exception &error) {
            qWarning().noquote() << "[DatabaseManager] ⚠️ Ledger views could not be recreated: "
                            + errorText(error);
        }
        return db;
    } catch (const std::exception &error) {
        // Damage is tested first, because translating the error would send it past the handler
        // that starts the recovery. The connection was local to the try block and is already
        // closed here, so the file can be moved.
        if (DatabaseStorageSupport::isDamageError(error))
            throw DamagedDatabaseError(error);
        if (dynamic_cast<const SQLite::Exception *>(&error))
            sql::rethrowTranslated(std::current_exception());
        throw;
    }
}

// The safe snapshot, else the upgrade backup, whichever passes the check a database must pass.
QString soundSafetyCopy(const QString &path)
{
    // The snapshot comes first because it is renewed at openings of an existing file, while the
    // upgrade backup dates from before an upgrade and lacks later records.
    for (const QString &copy :
         { DatabaseFiles::safeSnapshotPath(path), DatabaseFiles::upgradeBackupPath(path) }) {
        if (!QFileInfo::exists(copy))
            continue;
        const DatabaseFileCheck check = DatabaseStorageSupport::checkDatabaseFile(copy);
        // A newer version or a Core Next file would be refused by openChecked after the damaged
        // file had been moved, so such copies are ruled out beforehand.
        if (check.isSound() && check.version <= kLegacySchemaVersion
            && !DatabaseStorageSupport::isCoreNextDatabase(copy))
            return copy;
        qWarning().noquote() << "[DatabaseManager] ⚠️ Safety copy failed its check and is not "
                                "used: "
                        + copy + QStringLiteral(" (") + check.detail + QStringLiteral(")");
    }
    // An empty path tells recover that no copy can be used.
    return {};
}

// Moves the damaged file aside and puts a sound copy (or, for a file that is not SQLite at all,
// a new database) in its place. When that fails, the damaged file goes back where it was and the
// original error reaches the caller.
OpenedDatabase recover(const QString &path,
                       const QString &reason,
                       const std::exception_ptr &cause,
                       bool notADatabase)
{
    // The copy is chosen before any file is touched. A damaged SQLite file without one stays in
    // place and its error reaches the caller; a file that is not SQLite goes on to be replaced by
    // a new database.
    const QString source = soundSafetyCopy(path);
    if (source.isEmpty() && !notADatabase)
        std::rethrow_exception(cause);

    DatabaseRecovery recovery;
    recovery.reason = reason;
    recovery.restoredFrom = source;
    // Moved, not deleted: the new location is needed to put the file back below and to name it in
    // the user's message.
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
        // Serves both cases: a restored copy is checked and, if older, upgraded, while an empty
        // place leads to the creation of a new database.
        opened.db = openChecked(path);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("❌ Safe snapshot recovery re-open failed: "),
                   error,
                   QStringLiteral("db_snapshot_recovery_failed"));
        try {
            // The replacement is removed first to free the path for the damaged file. If either
            // step fails, the log says where that file remains.
            DatabaseFiles::remove(path);
            DatabaseFiles::move(recovery.damagedFile, path);
        } catch (const std::exception &putBack) {
            qWarning().noquote() << "[DatabaseManager] ❌ Damaged file stays at "
                            + recovery.damagedFile + QStringLiteral(": ") + errorText(putBack);
        }
        // The caller gets the error that started the recovery; the failure of the replacement is
        // found in the log and telemetry.
        std::rethrow_exception(cause);
    }

    Json fields = Json::object();
    fields["reason"] = recovery.reason;
    fields["damaged_file"] = recovery.damagedFile;
    fields["restored_from"] = recovery.restoredFrom;
    TelemetryService::instance().logStructured(
            QStringLiteral("database_file_recovered"), LogLevel::critical, fields);
    // Moved last, because the telemetry fields above still read from it.
    opened.recovery = std::move(recovery);
    return opened;
}

} // namespace

QString DatabaseRecovery::message() const
{
    // Shows the bare file name, without its folder. An empty restoredFrom selects the text about a
    // new database; otherwise the text warns that records entered after the copy may be missing.
    const QString aside = QFileInfo(damagedFile).fileName();
    if (restoredFrom.isEmpty()) {
        return QStringLiteral("Veritabanı dosyası okunamadı ve silinmeden kenara alındı (") + aside
                + QStringLiteral("). Yeni, boş bir veritabanı oluşturuldu.");
    }
    return QStringLiteral("Veritabanı dosyası hasarlı bulundu ve silinmeden kenara alındı (")
            + aside
            + QStringLiteral("). Son sağlam kopya geri yüklendi; o kopyadan sonra girilen kayıtlar "
                             "eksik olabilir.");
}

bool DatabaseOpening::takeIntegrityPassed(const SQLite::Database &db)
{
    // The exchange clears the pointer whatever the comparison gives, so asking with another
    // connection also uses up the answer.
    return std::exchange(checkedConnection(), nullptr) == &db;
}

OpenedDatabase DatabaseOpening::initializeDatabase(const QString &path)
{
    // SQLite creates a missing file but not its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());

    // A missing file skips this test and is created by openChecked.
    if (QFileInfo::exists(path) && !DatabaseStorageSupport::isDatabaseFile(path)) {
        qWarning().noquote()
                << "[DatabaseManager] ⚠️ Encrypted or corrupt database file detected.";
        const SqliteException notADatabase(
                QStringLiteral("file is not a database"), SQLITE_NOTADB, SQLITE_NOTADB);
        // There was no SQLite error to catch, so one is made to serve as the cause. The final true
        // permits a new database when no copy passes its check.
        return recover(path, notADatabase.message(), std::make_exception_ptr(notADatabase), true);
    }
    try {
        // Other errors, such as a lock or a refused version, are not caught here: the file is then
        // left where it is.
        return { openChecked(path), std::nullopt };
    } catch (const DamagedDatabaseError &damage) {
        logFailure(QStringLiteral("❌ Database open failed: "),
                   damage,
                   QStringLiteral("db_open_failed"));
        return recover(path, damage.message(), damage.cause(), false);
    }
}

void DatabaseOpening::onCreate(SQLite::Database &db)
{
    // The tables must exist before the default rows. Both steps run inside createOrUpgrade's
    // transaction, so a failed insert also undoes the schema.
    DatabaseSchema::createAll(db);
    insertDefaultData(db);
}

void DatabaseOpening::insertDefaultData(SQLite::Database &db)
{
    const QString now = json::toIso8601(Clock::instance().now());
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
    // Names, marks and values grow in the same pass, which keeps their positions aligned: currency
    // and debug_mode would give "currency, debug_mode", "?, ?" and two values. The names go into
    // the SQL text unquoted, so the keys above must be plain column names; the values are bound.
    for (const auto &[column, value] : settings.items()) {
        columns += (columns.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    SQLite::Statement insertSettings(
            db, "INSERT INTO settings (" + columns + ") VALUES (" + marks + ")");
    sql::bindAll(insertSettings, values);
    insertSettings.exec();

    // A plain INSERT, unlike insertWalkInCustomer: in a new database a refusal is an error and
    // rolls the creation back.
    SQLite::Statement insertCustomer(db,
                                     "INSERT INTO customers (id, name, email, phone, balance, "
                                     "credit_limit, status, created_at, updated_at) VALUES ('', "
                                     "'Peşin Müşteri', '', '', 0.0, 0.0, 'active', ?, ?)");
    insertCustomer.bind(1, now.toStdString());
    insertCustomer.bind(2, now.toStdString());
    insertCustomer.exec();
}

void DatabaseOpening::setUpgraderForTests(std::shared_ptr<SchemaUpgrader> upgrader)
{
    // Passing null brings the built-in upgrader back.
    installedUpgrader() = std::move(upgrader);
}

} // namespace korvane
