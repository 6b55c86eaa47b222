// The newest version block of the legacy upgrade: steps 50 to 63. It holds the steps that
// rewrite data: the merge of ready-catalogue twins, two ledger corrections, the whole-kuruş
// columns and the rebuild of the three tables whose customer becomes optional. The ledger
// triggers are absent meanwhile, so none of it moves a balance; the reconciliation at opening
// brings balances in line with the ledger.

#include "infrastructure/database/migrations/migration_step.h"
#include "infrastructure/database/migrations/ready_catalog_product_merge.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_schema_auxiliary.h"
#include "infrastructure/database/schema/product_search_index.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QString>

namespace korvane::migrations {
namespace {

void unchanged(MigrationStep &) { }

void step50(MigrationStep &step)
{
    step.addColumns("settings", { { "label_auto_detect_gap", "INTEGER NOT NULL DEFAULT 0" } });
}

void step51(MigrationStep &step)
{
    ReadyCatalogProductMerge::mergeLegacyReadyCatalogProducts(step.db());
}

void step52(MigrationStep &step)
{
    step.addColumns("products", { { "origin", "TEXT NOT NULL DEFAULT 'TÜRKİYE'" } });
}

void step53(MigrationStep &step)
{
    for (const char *table : { "sales", "orders" })
        step.addColumns(table, { { "discount_amount", "NUMERIC NOT NULL DEFAULT 0.0" } });
}

void step54(MigrationStep &step)
{
    step.addColumns("settings",
                    { { "auto_debt_reminder_channel", "TEXT NOT NULL DEFAULT 'both'" },
                      { "auto_debt_reminder_repeat_days", "INTEGER NOT NULL DEFAULT 7" },
                      { "auto_debt_reminder_last_run", "TEXT" } });
}

void step55(MigrationStep &step)
{
    step.create("idx_orders_active_lookup");
    step.create("idx_order_items_composite");
}

// Without FTS5 the index stays absent and product search runs on LIKE; that is no failure.
void step56(MigrationStep &step)
{
    ProductSearchIndex::ensure(step.db());
}

void step58(MigrationStep &step)
{
    const auto group = schema::terminalAndInstallmentTables();
    step.unguarded(withNumericMoney(objectIn(group, "customer_installment_plans").sql,
                                    { "total_amount", "down_payment" }));
    step.unguarded(withNumericMoney(objectIn(group, "customer_installments").sql,
                                    { "amount", "paid_amount" }));
    for (const char *index : { "idx_installment_plans_customer",
                               "idx_customer_installments_customer",
                               "idx_customer_installments_plan",
                               "idx_customer_installments_due" })
        schema::run(step.db(), objectIn(group, index));
}

void step59(MigrationStep &step)
{
    SQLite::Statement voidRows(
            step.db(),
            "UPDATE financial_transactions "
            "SET is_deleted = 1, amount = 0, debt_amount = 0, paid_amount = 0 "
            "WHERE id IN (?, ?, ?, ?) AND (is_deleted IS NULL OR is_deleted = 0)");
    voidRows.bind(1, "trans-cancel-17908835323535612843");
    voidRows.bind(2, "trans-17912015326941994179");
    voidRows.bind(3, "trans-17912015157808181703");
    voidRows.bind(4, "trans-17913948343510403903");
    voidRows.exec();

    // A plan's manual debt is its full amount; the down payment is a payment of its own.
    step.guarded(R"sql(
UPDATE financial_transactions
SET amount = (SELECT p.total_amount FROM customer_installment_plans p
              WHERE p.id = financial_transactions.reference_id),
    debt_amount = (SELECT p.total_amount FROM customer_installment_plans p
                   WHERE p.id = financial_transactions.reference_id)
WHERE type = 'manual_debt'
  AND EXISTS (SELECT 1 FROM customer_installment_plans p
              WHERE p.id = financial_transactions.reference_id
                AND p.down_payment > 0
                AND abs(financial_transactions.debt_amount - p.total_amount) > 0.001))sql");
}

struct MinorColumn
{
    const char *column;
    const char *source;
    const char *decl;
};

struct MinorTable
{
    const char *table;
    std::vector<MinorColumn> columns;
};

void step60(MigrationStep &step)
{
    const MinorTable tables[] = {
        { "products",
          { { "price_minor", "price", "INTEGER DEFAULT 0" },
            { "purchase_price_minor", "purchase_price", "INTEGER DEFAULT 0" } } },
        { "customers",
          { { "balance_minor", "balance", "INTEGER DEFAULT 0" },
            { "credit_limit_minor", "credit_limit", "INTEGER" } } },
        { "financial_transactions",
          { { "amount_minor", "amount", "INTEGER DEFAULT 0" },
            { "paid_amount_minor", "paid_amount", "INTEGER DEFAULT 0" },
            { "debt_amount_minor", "debt_amount", "INTEGER DEFAULT 0" } } },
        { "sales",
          { { "total_amount_minor", "total_amount", "INTEGER DEFAULT 0" },
            { "paid_amount_minor", "paid_amount", "INTEGER DEFAULT 0" },
            { "refunded_amount_minor", "refunded_amount", "INTEGER DEFAULT 0" },
            { "discount_amount_minor", "discount_amount", "INTEGER DEFAULT 0" } } },
        { "sale_items",
          { { "unit_price_minor", "unit_price", "INTEGER DEFAULT 0" },
            { "subtotal_minor", "subtotal", "INTEGER DEFAULT 0" } } },
    };
    for (const MinorTable &table : tables) {
        std::string fill;
        for (const MinorColumn &minor : table.columns) {
            step.addColumns(table.table, { { minor.column, minor.decl } });
            // SQLite's ROUND rounds the double product half away from zero; NULL stays NULL.
            fill += std::string(fill.empty() ? "" : ", ") + minor.column + " = CAST(ROUND("
                    + minor.source + " * 100) AS INTEGER)";
        }
        step.unguarded("UPDATE " + std::string(table.table) + " SET " + fill);
    }
}

void step61(MigrationStep &step)
{
    DatabaseSchemaAuxiliary::createHazelnutTables(step.db());
}

std::string quoted(const QString &identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return toStd(QLatin1Char('"') + escaped + QLatin1Char('"'));
}

struct SchemaEntry
{
    std::string name;
    std::string sql;
};

// The explicit indexes and the triggers of a table, as the file stores them.
std::vector<SchemaEntry> dependentObjects(SQLite::Database &db, const std::string &table)
{
    SQLite::Statement query(db,
                            "SELECT name, sql FROM sqlite_master WHERE tbl_name = ? "
                            "AND type IN ('index', 'trigger') AND sql IS NOT NULL "
                            "ORDER BY type, name");
    query.bind(1, table);
    std::vector<SchemaEntry> entries;
    while (query.executeStep())
        entries.push_back({ query.getColumn(0).getString(), query.getColumn(1).getString() });
    return entries;
}

bool objectExists(SQLite::Database &db, const std::string &name)
{
    SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE name = ?");
    query.bind(1, name);
    return query.executeStep();
}

// Whether the table's `customer_id` is declared NOT NULL, which the rebuild below lifts.
bool customerRequired(SQLite::Database &db, const std::string &table)
{
    SQLite::Statement query(db,
                            "SELECT \"notnull\" FROM pragma_table_info(?, 'main') "
                            "WHERE name = 'customer_id' ORDER BY cid LIMIT 1");
    query.bind(1, table);
    return query.executeStep() && query.getColumn(0).getInt() == 1;
}

// Rebuilds a table into its current form, where a sale, a ledger row or an order may stand
// without a customer. Every row and every value is carried over: a column the current form lacks
// is kept as an extra column rather than failing the copy. Returns the table's own indexes and
// triggers, which the drop removes; the caller restores them once the step's named indexes are
// in place, so the rebuild loses nothing the file had.
std::vector<SchemaEntry> rebuildWithOptionalCustomer(MigrationStep &step,
                                                     const std::string &table,
                                                     std::initializer_list<std::string_view> money)
{
    SQLite::Database &db = step.db();
    const QStringList oldColumns = columnNames(db, table);
    std::vector<SchemaEntry> dependents = dependentObjects(db, table);

    const std::string rebuilt = table + "_migration_v62";
    std::string create = withNumericMoney(schema::findObject(table).sql, money);
    const std::string header = "CREATE TABLE IF NOT EXISTS " + table + " (";
    const std::size_t at = create.find(header);
    if (at == std::string::npos)
        throw std::logic_error("unexpected CREATE statement for " + table);
    create.replace(at, header.size(), "CREATE TABLE " + rebuilt + " (");
    db.exec(create);

    const QStringList newColumns = columnNames(db, rebuilt);
    std::string copied;
    for (const QString &column : oldColumns) {
        if (!newColumns.contains(column)) {
            SQLite::Statement(db, "ALTER TABLE " + rebuilt + " ADD COLUMN " + quoted(column))
                    .exec();
            step.run().warn(QStringLiteral("step 62: %1.%2 kept as a column the current form lacks")
                                    .arg(QString::fromStdString(table), column));
        }
        copied += (copied.empty() ? "" : ", ") + quoted(column);
    }
    db.exec("INSERT INTO " + rebuilt + " (" + copied + ") SELECT " + copied + " FROM " + table);
    db.exec("DROP TABLE " + table);
    db.exec("ALTER TABLE " + rebuilt + " RENAME TO " + table);
    return dependents;
}

void restore(SQLite::Database &db, const std::vector<SchemaEntry> &dependents)
{
    for (const SchemaEntry &entry : dependents) {
        if (!objectExists(db, entry.name))
            SQLite::Statement(db, entry.sql).exec();
    }
}

void step62(MigrationStep &step)
{
    SQLite::Database &db = step.db();

    if (customerRequired(db, "sales")) {
        const auto dependents = rebuildWithOptionalCustomer(
                step,
                "sales",
                { "total_amount", "paid_amount", "refunded_amount", "discount_amount" });
        step.createUnguarded("idx_sales_created");
        step.createUnguarded("idx_sales_idempotency");
        step.createUnguarded("idx_sales_synced");
        restore(db, dependents);
    }

    if (customerRequired(db, "financial_transactions")) {
        // The ledger views read the ledger table and must not stand across its rename.
        db.exec("DROP VIEW IF EXISTS v_financial_ledger");
        db.exec("DROP VIEW IF EXISTS v_customer_ledger_effect");
        const auto dependents = rebuildWithOptionalCustomer(
                step, "financial_transactions", { "amount", "paid_amount", "debt_amount" });
        step.createUnguarded("idx_ft_logical");
        restore(db, dependents);
        DatabaseSchema::createViews(db);
    }

    // The UNIQUE order number brings its own index.
    if (customerRequired(db, "orders"))
        restore(db,
                rebuildWithOptionalCustomer(step, "orders", { "total_amount", "discount_amount" }));
}

void step63(MigrationStep &step)
{
    step.createUnguarded("idx_refunds_sale");
}

const LegacyStep kStepsV50Plus[] = {
    { 50, step50 }, { 51, step51 }, { 52, step52 },    { 53, step53 }, { 54, step54 },
    { 55, step55 }, { 56, step56 }, { 57, unchanged }, { 58, step58 }, { 59, step59 },
    { 60, step60 }, { 61, step61 }, { 62, step62 },    { 63, step63 },
};

} // namespace

std::span<const LegacyStep> stepsV50Plus()
{
    return kStepsV50Plus;
}

} // namespace korvane::migrations
