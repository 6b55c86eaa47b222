/*
 * Inspects SQLite database files and open connections, and repairs parts of the schema and the
 * customer rows. File checks go from cheap to costly: raw header bytes come first, and a file
 * without the SQLite signature is not opened through the library by checkDatabaseFile. The schema
 * is judged in two ways: against a fixed list whose gaps throw, and against a reference schema
 * built in memory whose differences are returned. The balance and name repairs log a failure and
 * return 0, so it does not stop the caller.
 */
#include "infrastructure/database/file/database_storage_support.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/schema_objects.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

QString text(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The comparison is exact, so case matters here although SQLite resolves table names without
// regard to case. Views do not count.
bool tableExists(SQLite::Database &db, const std::string &table)
{
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, table);
    return query.executeStep();
}

std::set<std::string> columnsOf(SQLite::Database &db, const std::string &table)
{
    std::set<std::string> columns;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    while (query.executeStep())
        columns.insert(query.getColumn(0).getString());
    return columns;
}

struct RequiredTable
{
    const char *table;
    std::vector<const char *> columns;
};

// The minimum that verifyDatabaseSchemaInvariants insists on, not the full schema: columns beyond
// these lists are ignored.
const RequiredTable kRequiredTables[] = {
    { "users",
      { "id",
        "name",
        "email",
        "password_hash",
        "role",
        "is_active",
        "username",
        "pin_hash",
        "business_code",
        "failed_pin_attempts",
        "locked_until",
        "permissions" } },
    { "settings",
      { "id",
        "business_name",
        "sound_notification_enabled",
        "label_printer_ip",
        "sms_sim_subscription_id" } },
    { "business_profile", { "id", "version" } },
    { "sms_logs", { "id", "status", "event_type" } },
    { "print_queue", { "id", "status", "purpose", "device_id" } },
};

// Every named object of a database, and the columns of its tables.
struct SchemaDescription
{
    std::map<std::string, std::string> objects; // name → type
    std::map<std::string, std::set<std::string>> columns;
};

// SQLite keeps a full-text index in extra tables named after it with suffixes, so the fragment is
// matched anywhere in the name to catch those as well.
bool belongsToSearchIndex(const std::string &name)
{
    return name.find("search_fts") != std::string::npos;
}

// Describes both sides of the comparison in missingSchemaObjects, so whatever is skipped here
// cannot be reported as missing there.
SchemaDescription describe(SQLite::Database &db)
{
    SchemaDescription description;
    SQLite::Statement query(db,
                            "SELECT type, name FROM sqlite_master WHERE type IN ('table', "
                            "'index', 'view', 'trigger') AND name NOT LIKE 'sqlite_%'");
    while (query.executeStep()) {
        const std::string type = query.getColumn(0).getString();
        const std::string name = query.getColumn(1).getString();
        if (belongsToSearchIndex(name))
            continue;
        description.objects[name] = type;
        // Entries in columns exist for tables alone, so a reader that uses at() on that map must
        // check the type first.
        if (type == "table")
            description.columns[name] = columnsOf(db, name);
    }
    return description;
}

// What a new database holds, built once in memory by the schema code itself.
const SchemaDescription &currentSchema()
{
    // Initialised on first use, with concurrent first callers waiting for it. If createAll throws,
    // the static stays unset and the next call tries again.
    static const SchemaDescription description = [] {
        SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        DatabaseSchema::createAll(reference);
        return describe(reference);
    }();
    return description;
}

} // namespace

// Reads the leading bytes without SQLite, so no database lock is taken and no journal is replayed.
// A file that exists but cannot be read is Unreadable with Qt's reason, which keeps a locked file
// from passing for a foreign one.
DatabaseHeaderProbe DatabaseStorageSupport::probeDatabaseHeader(const QString &path)
{
    DatabaseHeaderProbe probe;
    if (!QFileInfo::exists(path))
        return probe;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        probe.state = DatabaseHeaderProbe::State::Unreadable;
        probe.detail = file.errorString();
        return probe;
    }
    const QByteArray header = file.read(16);
    // read() returns an empty array both on failure and at the end of the file, so the error must
    // be asked for before the bytes are judged.
    if (file.error() != QFileDevice::NoError) {
        probe.state = DatabaseHeaderProbe::State::Unreadable;
        probe.detail = file.errorString();
        return probe;
    }
    // Compares the 15 visible characters of the signature, not the zero byte after them. An empty
    // or shorter file becomes NotDatabase, although SQLite would open a zero-length file as an
    // empty database.
    probe.state = header.startsWith("SQLite format 3") ? DatabaseHeaderProbe::State::Database
                                                       : DatabaseHeaderProbe::State::NotDatabase;
    return probe;
}

bool DatabaseStorageSupport::isDatabaseFile(const QString &path)
{
    return probeDatabaseHeader(path).state == DatabaseHeaderProbe::State::Database;
}

// SQLite keeps the user version in the file header as a big-endian 32-bit number at offset 60. A
// newer value that is still in the write-ahead log is not seen. The result 0 stands for a short or
// unreadable file as well as for a stored 0.
int DatabaseStorageSupport::readDatabaseUserVersion(const QString &path)
{
    QFile file(path);
    if (file.size() < 64 || !file.open(QIODevice::ReadOnly) || !file.seek(60))
        return 0;
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4)
        return 0;
    quint32 value = 0;
    // Most significant byte first: 00 00 01 02 gives 0, 0, 1 and then (1 << 8) | 2 = 258. Without
    // the cast to quint8, a byte of 0x80 or more could be sign-extended over the bits already
    // collected.
    for (const char byte : bytes)
        value = (value << 8) | static_cast<quint8>(byte);
    return static_cast<qint32>(value);
}

// Narrows by cost: the size, then the version from the raw header, and only then a connection.
// Either ledger_entries or sync_events is enough. An exception gives false, so false also covers a
// file that could not be opened.
bool DatabaseStorageSupport::isCoreNextDatabase(const QString &path)
{
    try {
        // The smallest page size of SQLite is 512 bytes, so a shorter file cannot hold even one
        // page.
        if (QFileInfo(path).size() < 512)
            return false;
        const int version = readDatabaseUserVersion(path);
        if (version < 3 || version > 10)
            return false;
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db,
                                "SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                                "('ledger_entries', 'sync_events', 'financial_transactions')");
        while (query.executeStep()) {
            const std::string name = query.getColumn(0).getString();
            if (name == "ledger_entries" || name == "sync_events")
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

// A sound database gives the single row "ok", a damaged one a row for each problem. The first row
// is enough to tell them apart, so the returned text names one finding, not the full extent.
QString DatabaseStorageSupport::integrityCheck(SQLite::Database &db)
{
    SQLite::Statement check(db, "PRAGMA integrity_check");
    if (!check.executeStep())
        return QStringLiteral("Empty result");
    return QString::fromStdString(check.getColumn(0).getString());
}

DatabaseFileCheck DatabaseStorageSupport::checkDatabaseFile(const QString &path)
{
    DatabaseFileCheck result;
    const DatabaseHeaderProbe header = probeDatabaseHeader(path);
    switch (header.state) {
    case DatabaseHeaderProbe::State::Absent:
        return result;
    case DatabaseHeaderProbe::State::Unreadable:
        // Held by another program or without permission: nothing is known of its contents.
        result.state = DatabaseFileCheck::State::Unchecked;
        result.detail = header.detail;
        return result;
    case DatabaseHeaderProbe::State::NotDatabase:
        result.state = DatabaseFileCheck::State::NotDatabase;
        return result;
    case DatabaseHeaderProbe::State::Database:
        break;
    }
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        // Read before the integrity check, so the version is filled in even when that check finds
        // damage.
        result.version = db.execAndGet("PRAGMA user_version").getInt();
        const QString answer = integrityCheck(db);
        if (answer == QLatin1String("ok")) {
            result.state = DatabaseFileCheck::State::Sound;
        } else {
            result.state = DatabaseFileCheck::State::Damaged;
            result.detail = answer;
        }
    } catch (const std::exception &error) {
        result.state = isDamageError(error) ? DatabaseFileCheck::State::Damaged
                                            : DatabaseFileCheck::State::Unchecked;
        result.detail = text(error);
    }
    return result;
}

// An exception that carries an SQLite code is judged by the code alone. Without one, a
// DatabaseIntegrityException counts as damage and other types do not.
bool DatabaseStorageSupport::isDamageError(const std::exception &error)
{
    int code = -1;
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error))
        code = sqlite->getErrorCode();
    else if (const auto *ours = dynamic_cast<const SqliteException *>(&error))
        code = ours->code();
    else
        return dynamic_cast<const DatabaseIntegrityException *>(&error) != nullptr;
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff = 11, which is SQLITE_CORRUPT. Unmasked, it would not be recognised as damage.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Heals first and verifies afterwards. A failed healing step is only logged, as neither sales nor
// sync_quarantine_v4 is among kRequiredTables. The first required table or column found missing
// throws, so the message names one gap even if there are more.
void DatabaseStorageSupport::verifyDatabaseSchemaInvariants(SQLite::Database &db)
{
    try {
        // SQLite has no IF NOT EXISTS for ADD COLUMN, so the column is looked up first; this lets
        // the step run again on a database that already has it.
        if (tableExists(db, "sales") && !columnsOf(db, "sales").contains("receipt_no")) {
            db.exec("ALTER TABLE sales ADD COLUMN receipt_no TEXT");
            db.exec("CREATE INDEX IF NOT EXISTS idx_sales_receipt ON sales (receipt_no)");
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "[DatabaseManager] sales.receipt_no self-healing error: "
                        + text(error);
    }
    try {
        schema::run(db, schema::findObject("sync_quarantine_v4"));
        schema::run(db, schema::findObject("idx_sync_quarantine_v4_created"));
    } catch (const std::exception &error) {
        qWarning().noquote() << "[DatabaseManager] sync_quarantine_v4 self-healing error: "
                        + text(error);
    }

    for (const RequiredTable &required : kRequiredTables) {
        const QString table = QString::fromLatin1(required.table);
        if (!tableExists(db, required.table)) {
            throw StateError(QStringLiteral("Database invariant violation: Table ") + table
                             + QStringLiteral(" is missing from database schema."));
        }
        const std::set<std::string> columns = columnsOf(db, required.table);
        for (const char *column : required.columns) {
            if (!columns.contains(column)) {
                throw StateError(QStringLiteral("Database invariant violation: Column ")
                                 + QString::fromLatin1(column)
                                 + QStringLiteral(" is missing from table ") + table
                                 + QStringLiteral("."));
            }
        }
    }
    qInfo().noquote() << "[DatabaseManager] 🛡️ All schema invariants verified successfully.";
}

// Gives entries such as "index:idx_sales_receipt" or "column:users.pin_hash". The comparison goes
// one way: extra objects and columns in the database are not reported, nor are differences in
// column types or in an object's SQL.
QStringList DatabaseStorageSupport::missingSchemaObjects(SQLite::Database &db)
{
    const SchemaDescription &expected = currentSchema();
    const SchemaDescription actual = describe(db);
    QStringList missing;
    for (const auto &[name, type] : expected.objects) {
        const auto found = actual.objects.find(name);
        // A view where a table belongs counts as missing too. Its columns are then skipped, so one
        // cause gives one entry.
        if (found == actual.objects.end() || found->second != type) {
            missing.append(QString::fromStdString(type + ':' + name));
            continue;
        }
        if (type != "table")
            continue;
        // at() finds the name here: the object is a table on both sides, and describe records
        // columns for each table it lists.
        const std::set<std::string> &present = actual.columns.at(name);
        for (const std::string &column : expected.columns.at(name)) {
            if (!present.contains(column))
                missing.append(QString::fromStdString("column:" + name + '.' + column));
        }
    }
    return missing;
}

int DatabaseStorageSupport::reconcileAllCustomerBalances(SQLite::Database &db)
{
    try {
        const int changed = db.exec(R"sql(
UPDATE customers SET balance = ledger.balance
FROM (
  SELECT c.id AS id,
         CASE WHEN ABS(COALESCE(SUM(e.balance_effect), 0.0)) < 0.009 THEN 0.0
              ELSE SUM(e.balance_effect) END AS balance
  FROM customers c LEFT JOIN v_customer_ledger_effect e ON e.customer_id = c.id
  GROUP BY c.id
) AS ledger
WHERE customers.id = ledger.id AND ABS(customers.balance - ledger.balance) > 0.001)sql");
        if (changed > 0) {
            qWarning().noquote() << QStringLiteral(
                                            "[DatabaseManager] ⚠️ Bakiye sapması tespit "
                                            "edildi: %1 müşterinin bakiyesi deftere "
                                            "eşitlendi.")
                                            .arg(changed);
        }
        return changed;
    } catch (const std::exception &error) {
        qWarning().noquote() << "[DatabaseManager] Customer balance reconciliation error: "
                        + text(error);
        return 0;
    }
}

int DatabaseStorageSupport::standardizeCustomerNamesToTurkishUppercase(
        SQLite::Database &db, const CustomerNameForms &forms)
{
    try {
        // Unless some named customer lacks a normalized_name, the pass ends here without loading
        // any names. Once past this gate, the scan covers all named customers, not just those
        // rows.
        if (!db.execAndGet("SELECT EXISTS (SELECT 1 FROM customers WHERE (normalized_name IS "
                           "NULL OR normalized_name = '') AND name != '' LIMIT 1)")
                     .getInt())
            return 0;

        struct Change
        {
            std::string id, name, searchable;
        };
        // Changes are gathered before anything is written, so the table is not modified under the
        // running SELECT.
        std::vector<Change> changes;
        SQLite::Statement named(db, "SELECT id, name FROM customers WHERE id != '' AND name != ''");
        while (named.executeStep()) {
            const QString id = QString::fromStdString(named.getColumn(0).getString());
            const QString name = QString::fromStdString(named.getColumn(1).getString());
            if (id.isEmpty() || name.isEmpty())
                continue;
            // The search form is derived from this new name, not from the old one, so the two
            // stored columns agree.
            const QString standard = forms.stored(name);
            if (standard != name)
                changes.push_back({ id.toStdString(),
                                    standard.toStdString(),
                                    forms.searchable(standard).toStdString() });
        }
        if (changes.empty())
            return 0;

        // An exception before commit destroys the transaction, which rolls it back: either the
        // whole batch is renamed or nothing is.
        SQLite::Transaction transaction(db);
        SQLite::Statement update(db,
                                 "UPDATE customers SET name = ?, normalized_name = ? WHERE id = ?");
        for (const Change &change : changes) {
            // SQLite refuses to bind to a statement that has been stepped and not reset.
            update.reset();
            update.bind(1, change.name);
            update.bind(2, change.searchable);
            update.bind(3, change.id);
            update.exec();
        }
        transaction.commit();
        qInfo().noquote() << QStringLiteral("[DatabaseManager] 🔠 Standardized %1 customer names "
                                            "to Turkish uppercase.")
                                     .arg(changes.size());
        return static_cast<int>(changes.size());
    } catch (const std::exception &error) {
        qWarning().noquote() << "[DatabaseManager] Customer name uppercase standardization error: "
                        + text(error);
        return 0;
    }
}

// The connection is closed first, because database files must not be removed under an open one and
// some platforms refuse it. Backups and snapshots go as well, so nothing from this set is left to
// restore from. The owner is not reopened here.
void DatabaseStorageSupport::resetDatabase(LocalDatabase &owner)
{
    owner.close();
    const QString database = owner.path();
    QStringList files = DatabaseFiles::withCompanions(database);
    files << DatabaseFiles::withCompanions(DatabaseFiles::upgradeBackupPath(database))
          << DatabaseFiles::withCompanions(DatabaseFiles::safeSnapshotPath(database));
    for (const QString &restoreLeftover : DatabaseFiles::withCompanions(database))
        files << restoreLeftover + QStringLiteral(".bak");
    for (const QString &file : files)
        DatabaseFiles::removeFile(file);
}

} // namespace korvane
