/*
 * Checks that an existing database holds the tables and columns the program requires, and lists
 * what it lacks beside a newly created one. The check first repairs a few known gaps, each in its
 * own try block so that one failure is logged and the next repair still runs, and then throws at
 * the first required item that is absent. The listing only reads the given database: it describes
 * that database and a reference through sqlite_master and compares the two by name, type and
 * column. The reference is built in memory on first use and its description kept for later calls.
 */
#include "infrastructure/database/schema/schema_invariants.h"

#include "infrastructure/database/migrations/migration_step.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/schema_objects.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

QString invariantFailureText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The set compares names byte for byte, so a column that differs only in letter case counts as
// absent, although SQLite itself would accept it.
std::set<std::string> columnsOf(SQLite::Database &db, const std::string &table)
{
    std::set<std::string> columns;
    for (const QString &name : migrations::columnNames(db, table))
        columns.insert(name.toStdString());
    return columns;
}

struct RequiredTable
{
    const char *table;
    std::vector<const char *> columns;
};

// Not the full column lists, only what must be there. None of the repairs below creates these
// tables or columns, so a new entry makes every file without it fail the check until a migration
// has added it. The order decides which gap is reported first.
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
    // Filled for tables only; look up a name here only once its type is known to be "table".
    std::map<std::string, std::set<std::string>> columns;
};

// A substring test, so that it also catches the tables FTS5 creates for itself, such as
// product_search_fts_data, and the triggers, such as products_search_fts_ai. Any other object with
// "search_fts" in its name would be left out of the comparison as well.
bool belongsToSearchIndex(const std::string &name)
{
    return name.find("search_fts") != std::string::npos;
}

SchemaDescription describe(SQLite::Database &db)
{
    SchemaDescription description;
    // The LIKE drops SQLite's own objects, such as sqlite_sequence and the automatic indexes
    // behind PRIMARY KEY and UNIQUE.
    SQLite::Statement query(db,
                            "SELECT type, name FROM sqlite_master WHERE type IN ('table', "
                            "'index', 'view', 'trigger') AND name NOT LIKE 'sqlite_%'");
    while (query.executeStep()) {
        const std::string type = query.getColumn(0).getString();
        const std::string name = query.getColumn(1).getString();
        if (belongsToSearchIndex(name))
            continue;
        description.objects[name] = type;
        if (type == "table")
            description.columns[name] = columnsOf(db, name);
    }
    return description;
}

// What a new database holds, built once in memory by the schema code itself.
const SchemaDescription &currentSchema()
{
    // The lambda runs on the first call only. The in-memory database closes when it returns and
    // just the description remains. If createAll throws, the static stays unset and the next call
    // tries again.
    static const SchemaDescription description = [] {
        SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        DatabaseSchema::createAll(reference);
        return describe(reference);
    }();
    return description;
}

} // namespace

// The repairs come first so that the check sees their result. A failed repair does not stop the
// opening by itself; a missing required table or column does.
void SchemaInvariants::verifyDatabaseSchemaInvariants(SQLite::Database &db)
{
    try {
        // A file without a sales table is passed over. The column has to be added before the index
        // that names it.
        if (migrations::tableExists(db, "sales")
            && !migrations::hasColumn(db, "sales", "receipt_no")) {
            db.exec("ALTER TABLE sales ADD COLUMN receipt_no TEXT");
            db.exec("CREATE INDEX IF NOT EXISTS idx_sales_receipt ON sales (receipt_no)");
        }
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "sales.receipt_no self-healing error: "
                        + invariantFailureText(error);
    }
    try {
        // The table goes before its index. An unknown name makes findObject throw
        // std::logic_error, which the handler below would log like any other failure.
        schema::run(db, schema::findObject("sync_quarantine_v4"));
        schema::run(db, schema::findObject("idx_sync_quarantine_v4_created"));
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "sync_quarantine_v4 self-healing error: "
                        + invariantFailureText(error);
    }
    try {
        // Files written before overlapping returns and payments were kept get their record here.
        schema::run(db, schema::findObject("sync_overlaps_v4"));
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote()
                << "sync_overlaps_v4 self-healing error: " + invariantFailureText(error);
    }
    // The table is looked for first because creating an index on an absent table would fail and
    // leave a warning in the log.
    try {
        // Files written before the outbox's entity index existed get it here, not in the first
        // write that would need it.
        if (migrations::tableExists(db, "sync_outbox_v4"))
            schema::run(db, schema::findObject("idx_sync_outbox_v4_entity"));
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "sync_outbox_v4 index self-healing error: "
                        + invariantFailureText(error);
    }

    for (const RequiredTable &required : kRequiredTables) {
        const QString table = QString::fromLatin1(required.table);
        if (!migrations::tableExists(db, required.table)) {
            throw StateError(QStringLiteral("Database invariant violation: Table ") + table
                             + QStringLiteral(" is missing from database schema."));
        }
        const std::set<std::string> columns = columnsOf(db, required.table);
        for (const char *column : required.columns) {
            // Extra columns are accepted. A print_queue without purpose, for instance, ends in
            // "Column purpose is missing from table print_queue."
            if (!columns.contains(column)) {
                throw StateError(QStringLiteral("Database invariant violation: Column ")
                                 + QString::fromLatin1(column)
                                 + QStringLiteral(" is missing from table ") + table
                                 + QStringLiteral("."));
            }
        }
    }
    qCInfo(lcDatabase).noquote() << "🛡️ All schema invariants verified successfully.";
}

// Works in one direction: objects that only the given database has are not reported. The result
// follows the name order of the map.
QStringList SchemaInvariants::missingSchemaObjects(SQLite::Database &db)
{
    const SchemaDescription &expected = currentSchema();
    const SchemaDescription actual = describe(db);
    QStringList missing;
    for (const auto &[name, type] : expected.objects) {
        const auto found = actual.objects.find(name);
        // A name held by another type counts as missing too: where a table is expected and a view
        // has its name, "table:" and the name is reported. Skipping the rest is required then,
        // since the view has no entry in columns and at() below would throw.
        if (found == actual.objects.end() || found->second != type) {
            missing.append(QString::fromStdString(type + ':' + name));
            continue;
        }
        if (type != "table")
            continue;
        const std::set<std::string> &present = actual.columns.at(name);
        for (const std::string &column : expected.columns.at(name)) {
            if (!present.contains(column))
                missing.append(QString::fromStdString("column:" + name + '.' + column));
        }
    }
    return missing;
}

} // namespace korvane
