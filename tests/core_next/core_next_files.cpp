/*
 * Describes a Core Next SQLite file as text, schema or rows, and builds files in the shape of
 * older schema versions. The listing, the dump and both counts all get their names from one
 * helper, so they leave out SQLite's own objects alike and meet tables in the same name order.
 * That makes two files comparable as plain strings. The old-version writer works backwards: it
 * creates the current schema, then strips from it what newer versions hold.
 */
#include "core_next_files.h"

#include "core_next/infrastructure/database/core_schema_definitions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QStringList>

namespace korvane::test {
namespace {

// A null becomes the word NULL, so a missing value differs from an empty text in the output.
QString filesText(SQLite::Statement &statement, int column)
{
    return statement.isColumnNull(column)
            ? QStringLiteral("NULL")
            : QString::fromStdString(statement.getColumn(column).getString());
}

// The name filter drops internal tables and the automatic indexes behind UNIQUE and primary keys.
// The names are read to the end before returning, so no cursor on sqlite_master stays open while
// callers query further.
QStringList filesNames(SQLite::Database &db, const char *type)
{
    SQLite::Statement names(db,
                            "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE "
                            "'sqlite_%' ORDER BY name");
    names.bind(1, type);
    QStringList list;
    while (names.executeStep())
        list << QString::fromStdString(names.getColumn(0).getString());
    return list;
}

int filesCount(SQLite::Database &db, const char *type)
{
    return int(filesNames(db, type).size());
}

} // namespace

// With columnsByName the column lines are sorted as text, so tables that differ only in column
// order list alike. That matters for upgraded files, because ALTER TABLE appends a new column at
// the end.
QString coreNextSchemaListing(SQLite::Database &db, bool columnsByName)
{
    QStringList lines;
    for (const QString &table : filesNames(db, "table")) {
        lines << QStringLiteral("table ") + table;
        SQLite::Statement columns(db,
                                  "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                  "pragma_table_info(?)");
        columns.bind(1, table.toStdString());
        QStringList columnLines;
        while (columns.executeStep()) {
            QString line = QStringLiteral("  column %1 %2").arg(filesText(columns, 0), filesText(columns, 1));
            if (columns.getColumn(2).getInt())
                line += QStringLiteral(" NOT NULL");
            if (!columns.isColumnNull(3))
                line += QStringLiteral(" DEFAULT ") + filesText(columns, 3);
            // pk is 0 outside the primary key and otherwise the column's place in it, counted from
            // 1, so a composite key marks each of its columns.
            if (columns.getColumn(4).getInt())
                line += QStringLiteral(" PK");
            columnLines << line;
        }
        if (columnsByName)
            columnLines.sort();
        lines << columnLines;
        // Origin 'u' picks the indexes made by UNIQUE constraints. Their automatic names keep them
        // out of the index section below, so they are shown here by their columns.
        SQLite::Statement unique(db,
                                 "SELECT name FROM pragma_index_list(?) WHERE origin = 'u' "
                                 "ORDER BY name");
        unique.bind(1, table.toStdString());
        QStringList uniqueLines;
        while (unique.executeStep()) {
            SQLite::Statement info(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            info.bind(1, unique.getColumn(0).getString());
            QStringList columns;
            while (info.executeStep())
                columns << filesText(info, 0);
            uniqueLines << QStringLiteral("  unique (%1)").arg(columns.join(QStringLiteral(", ")));
        }
        // Automatic index names are numbered by declaration, so sorting the finished lines removes
        // that order from the result.
        uniqueLines.sort();
        lines << uniqueLines;
        // A reference that names no target column has a null "to" and prints as NULL.
        SQLite::Statement keys(db,
                               "SELECT \"from\", \"table\", \"to\", on_delete FROM "
                               "pragma_foreign_key_list(?) ORDER BY \"from\"");
        keys.bind(1, table.toStdString());
        while (keys.executeStep())
            lines << QStringLiteral("  foreign key %1 -> %2(%3) ON DELETE %4")
                             .arg(filesText(keys, 0), filesText(keys, 1), filesText(keys, 2),
                                  filesText(keys, 3));
    }
    SQLite::Statement indexes(db,
                              "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND "
                              "name NOT LIKE 'sqlite_%' ORDER BY name");
    while (indexes.executeStep()) {
        const QString name = filesText(indexes, 0);
        // Ordering by seqno keeps the index's own column order, since an index on (a, b) is not
        // one on (b, a).
        SQLite::Statement info(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        info.bind(1, name.toStdString());
        QStringList columns;
        while (info.executeStep())
            columns << filesText(info, 0);
        lines << QStringLiteral("index %1 on %2 (%3)")
                         .arg(name, filesText(indexes, 1), columns.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A table name cannot be a bound parameter, hence the joined SQL. Ordering by rowid makes the row
// order repeatable, and requires that each table has a rowid.
QString coreNextDump(SQLite::Database &db)
{
    QStringList lines;
    for (const QString &table : filesNames(db, "table")) {
        lines << QStringLiteral("== ") + table;
        const QString sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid");
        SQLite::Statement rows(db, sql.toStdString());
        while (rows.executeStep()) {
            QStringList values;
            for (int i = 0; i < rows.getColumnCount(); ++i)
                values << filesText(rows, i);
            lines << values.join(QStringLiteral(" | "));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Version 3, for example, runs the blocks for 6, 5, 4 and 3 and skips those for 2 and 1. From 7
// upwards nothing is stripped and only the number is set. If a statement throws, the uncommitted
// transaction rolls everything back.
void writeCoreNextFileOfVersion(const QString &path, int version)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction transaction(db);
    core_next::CoreSchemaDefinitions::createAll(db);
    const auto run = [&](std::initializer_list<const char *> statements) {
        for (const char *sql : statements)
            db.exec(sql);
    };
    // Within each block indexes go first: SQLite refuses to drop an indexed column, and dropping a
    // table takes its indexes along, so a later DROP INDEX would fail.
    if (version <= 6)
        run({ "DROP INDEX idx_terminal_payment_intents_state",
              "DROP TABLE terminal_payment_intents",
              "ALTER TABLE products DROP COLUMN sale_type",
              "ALTER TABLE products DROP COLUMN minimum_weight_grams" });
    // This must precede the next block, which drops stock_movements whole; its branch index and
    // column could not be removed afterwards.
    if (version <= 5)
        run({ "DROP INDEX idx_branches_active", "DROP INDEX idx_sales_branch",
              "DROP INDEX idx_orders_branch", "DROP INDEX idx_stock_movements_branch",
              "DROP TABLE branches", "ALTER TABLE sales DROP COLUMN branch_id",
              "ALTER TABLE orders DROP COLUMN branch_id",
              "ALTER TABLE stock_movements DROP COLUMN branch_id",
              "ALTER TABLE cash_transactions DROP COLUMN branch_id" });
    if (version <= 4)
        run({ "DROP INDEX idx_stock_movements_product", "DROP INDEX idx_stock_movements_ref",
              "DROP INDEX idx_stock_movements_created", "DROP TABLE stock_movements" });
    // The ledger table does not vanish in older versions: a narrow one with five columns and no
    // key takes its place.
    if (version <= 3)
        run({ "DROP INDEX idx_ledger_customer", "DROP INDEX idx_ledger_sale",
              "DROP INDEX idx_ledger_created", "DROP TABLE ledger_entries",
              "CREATE TABLE ledger_entries (id TEXT NOT NULL, customer_id TEXT NOT NULL, "
              "entry_type TEXT NOT NULL, amount_cents INTEGER NOT NULL, created_at INTEGER NOT "
              "NULL)" });
    if (version <= 2)
        run({ "DROP INDEX idx_sync_applied_entity", "DROP INDEX idx_sync_applied_product_rev",
              "DROP TABLE sync_applied_events" });
    if (version <= 1)
        run({ "DROP INDEX idx_sync_events_queue", "DROP INDEX idx_sync_events_group",
              "ALTER TABLE sync_events DROP COLUMN base_revision",
              "ALTER TABLE sync_events DROP COLUMN attempts",
              "ALTER TABLE sync_events DROP COLUMN last_error",
              "ALTER TABLE sync_events DROP COLUMN group_id",
              "ALTER TABLE sync_events DROP COLUMN causal_sequence" });
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version).toStdString());
    transaction.commit();
}

int coreNextTableCount(SQLite::Database &db)
{
    return filesCount(db, "table");
}

// Counts only indexes created by name, not those SQLite adds for UNIQUE or primary keys.
int coreNextIndexCount(SQLite::Database &db)
{
    return filesCount(db, "index");
}

} // namespace korvane::test
