/*
 * Holds the Core Next schema as data and applies it. createAll runs the whole table and index
 * batch on a new database, while migrate runs the steps between two versions on an existing one,
 * taking several table texts from the same list. The lookup indexes stand apart from the version
 * number and may be created again at each opening. No transaction is opened and no version is
 * stored here: the caller must wrap createAll or migrate in one and stamp the file itself.
 */
#include "core_next/infrastructure/database/core_schema_definitions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <utility>
#include <vector>

namespace korvane::core_next {
namespace {

using NamedStatement = std::pair<const char *, const char *>;

// Table name and statement, in batch order.
const std::vector<NamedStatement> &schemaTables()
{
    // Referenced tables come before the tables that point to them. Columns ending in _cents are
    // whole INTEGER cents, while stock and line quantities are REAL, so 0.25 kilograms fits.
    // Deleting a sale takes its lines, payments and installments along; a product with sale lines,
    // or a customer with ledger entries, cannot be deleted. These rules hold only on a connection
    // with foreign_keys on. sales.idempotency_key is UNIQUE but may be null: SQLite counts nulls
    // as different, so sales without a key do not collide, while a repeated key is refused.
    static const std::vector<NamedStatement> tables {
        { "users",
          "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY NOT NULL, username TEXT UNIQUE "
          "NOT NULL, display_name TEXT NOT NULL, role TEXT NOT NULL DEFAULT 'cashier', pin_hash "
          "TEXT, is_active INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL);" },
        { "categories",
          "CREATE TABLE IF NOT EXISTS categories (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT "
          "NULL, color_hex TEXT, sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL "
          "DEFAULT 1, updated_at INTEGER NOT NULL);" },
        { "products",
          "CREATE TABLE IF NOT EXISTS products (id TEXT PRIMARY KEY NOT NULL, barcode TEXT UNIQUE "
          "NOT NULL, name TEXT NOT NULL, category_id TEXT, price_cents INTEGER NOT NULL, "
          "cost_price_cents INTEGER, vat_rate INTEGER NOT NULL DEFAULT 20, unit TEXT NOT NULL "
          "DEFAULT 'piece', sale_type TEXT NOT NULL DEFAULT 'piece', minimum_weight_grams INTEGER "
          "NOT NULL DEFAULT 20, stock_quantity REAL NOT NULL DEFAULT 0.0, critical_threshold REAL "
          "NOT NULL DEFAULT 5.0, image_url TEXT, is_active INTEGER NOT NULL DEFAULT 1, is_deleted "
          "INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL, FOREIGN KEY (category_id) "
          "REFERENCES categories (id) ON DELETE SET NULL);" },
        { "customers",
          "CREATE TABLE IF NOT EXISTS customers (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
          "phone TEXT, email TEXT, tax_number TEXT, tax_office TEXT, balance_cents INTEGER NOT "
          "NULL DEFAULT 0, credit_limit_cents INTEGER NOT NULL DEFAULT 0, notes TEXT, is_active "
          "INTEGER NOT NULL DEFAULT 1, is_deleted INTEGER NOT NULL DEFAULT 0, updated_at INTEGER "
          "NOT NULL);" },
        { "sales",
          "CREATE TABLE IF NOT EXISTS sales (id TEXT PRIMARY KEY NOT NULL, receipt_no TEXT UNIQUE "
          "NOT NULL, customer_id TEXT, branch_id TEXT, subtotal_cents INTEGER NOT NULL, "
          "discount_cents INTEGER NOT NULL DEFAULT 0, vat_total_cents INTEGER NOT NULL DEFAULT 0, "
          "total_cents INTEGER NOT NULL, paid_cents INTEGER NOT NULL, debt_cents INTEGER NOT NULL "
          "DEFAULT 0, status TEXT NOT NULL DEFAULT 'COMPLETED', idempotency_key TEXT UNIQUE, "
          "created_at INTEGER NOT NULL, FOREIGN KEY (customer_id) REFERENCES customers (id) ON "
          "DELETE SET NULL);" },
        { "sale_items",
          "CREATE TABLE IF NOT EXISTS sale_items (id TEXT PRIMARY KEY NOT NULL, sale_id TEXT NOT "
          "NULL, product_id TEXT NOT NULL, barcode TEXT NOT NULL, product_name TEXT NOT NULL, "
          "unit_price_cents INTEGER NOT NULL, quantity REAL NOT NULL DEFAULT 1.0, discount_cents "
          "INTEGER NOT NULL DEFAULT 0, vat_rate INTEGER NOT NULL, total_cents INTEGER NOT NULL, "
          "FOREIGN KEY (sale_id) REFERENCES sales (id) ON DELETE CASCADE, FOREIGN KEY "
          "(product_id) REFERENCES products (id) ON DELETE RESTRICT);" },
        { "sale_payments",
          "CREATE TABLE IF NOT EXISTS sale_payments (id TEXT PRIMARY KEY NOT NULL, sale_id TEXT "
          "NOT NULL, payment_type TEXT NOT NULL, -- 'cash', 'creditCard', 'onAccount', "
          "'bankTransfer'\n amount_cents INTEGER NOT NULL, reference_note TEXT, created_at "
          "INTEGER NOT NULL, FOREIGN KEY (sale_id) REFERENCES sales (id) ON DELETE CASCADE);" },
        { "ledger_entries",
          "CREATE TABLE IF NOT EXISTS ledger_entries (id TEXT PRIMARY KEY NOT NULL, customer_id "
          "TEXT NOT NULL, reference_sale_id TEXT, entry_type TEXT NOT NULL, amount_cents INTEGER "
          "NOT NULL, balance_after_cents INTEGER NOT NULL, description TEXT NOT NULL, created_at "
          "INTEGER NOT NULL, FOREIGN KEY (customer_id) REFERENCES customers (id) ON DELETE "
          "RESTRICT);" },
        { "installments",
          "CREATE TABLE IF NOT EXISTS installments (id TEXT PRIMARY KEY NOT NULL, customer_id TEXT "
          "NOT NULL, sale_id TEXT NOT NULL, installment_no INTEGER NOT NULL, total_installments "
          "INTEGER NOT NULL, due_date INTEGER NOT NULL, amount_cents INTEGER NOT NULL, "
          "paid_amount_cents INTEGER NOT NULL DEFAULT 0, is_paid INTEGER NOT NULL DEFAULT 0, "
          "FOREIGN KEY (customer_id) REFERENCES customers (id) ON DELETE CASCADE, FOREIGN KEY "
          "(sale_id) REFERENCES sales (id) ON DELETE CASCADE);" },
        { "sync_events",
          "CREATE TABLE IF NOT EXISTS sync_events (event_id TEXT PRIMARY KEY NOT NULL, "
          "entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, operation TEXT NOT NULL, "
          "payload_json TEXT NOT NULL, base_revision INTEGER NOT NULL DEFAULT 0, client_timestamp "
          "INTEGER NOT NULL, sync_state TEXT NOT NULL DEFAULT 'PENDING', attempts INTEGER NOT NULL "
          "DEFAULT 0, last_error TEXT, group_id TEXT, causal_sequence INTEGER NOT NULL DEFAULT "
          "0);" },
        { "sync_applied_events",
          "CREATE TABLE IF NOT EXISTS sync_applied_events (id TEXT PRIMARY KEY NOT NULL, "
          "entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, revision INTEGER NOT NULL DEFAULT "
          "0, device_id TEXT, product_id TEXT, quantity_delta INTEGER NOT NULL DEFAULT 0, "
          "applied_at INTEGER NOT NULL);" },
        { "orders",
          "CREATE TABLE IF NOT EXISTS orders (id TEXT PRIMARY KEY NOT NULL, order_number TEXT "
          "UNIQUE NOT NULL, customer_id TEXT, branch_id TEXT, status TEXT NOT NULL DEFAULT "
          "'pending', total_amount_cents INTEGER NOT NULL, discount_amount_cents INTEGER NOT NULL "
          "DEFAULT 0, order_date INTEGER NOT NULL, expected_delivery_date INTEGER, "
          "actual_delivery_date INTEGER, notes TEXT, created_by TEXT, is_deleted INTEGER NOT NULL "
          "DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN KEY "
          "(customer_id) REFERENCES customers (id) ON DELETE SET NULL);" },
        { "order_items",
          "CREATE TABLE IF NOT EXISTS order_items (id TEXT PRIMARY KEY NOT NULL, order_id TEXT NOT "
          "NULL, product_id TEXT NOT NULL, barcode TEXT, product_name TEXT NOT NULL, quantity REAL "
          "NOT NULL DEFAULT 1.0, unit_price_cents INTEGER NOT NULL, total_cents INTEGER NOT NULL, "
          "created_at INTEGER NOT NULL, FOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE "
          "CASCADE, FOREIGN KEY (product_id) REFERENCES products (id) ON DELETE RESTRICT);" },
        { "order_number_sequence",
          "CREATE TABLE IF NOT EXISTS order_number_sequence (prefix TEXT PRIMARY KEY NOT NULL, "
          "last_number INTEGER NOT NULL DEFAULT 0);" },
        { "cash_transactions",
          "CREATE TABLE IF NOT EXISTS cash_transactions (id TEXT PRIMARY KEY NOT NULL, branch_id "
          "TEXT, type TEXT NOT NULL, amount_cents INTEGER NOT NULL, category TEXT NOT NULL, "
          "description TEXT, created_at INTEGER NOT NULL);" },
        { "cash_counts",
          "CREATE TABLE IF NOT EXISTS cash_counts (id TEXT PRIMARY KEY NOT NULL, count_date "
          "INTEGER NOT NULL, expected_amount_cents INTEGER NOT NULL DEFAULT 0, "
          "actual_amount_cents INTEGER NOT NULL DEFAULT 0, difference_cents INTEGER NOT NULL "
          "DEFAULT 0, notes TEXT, created_by TEXT, created_at INTEGER NOT NULL);" },
        { "cash_expenses",
          "CREATE TABLE IF NOT EXISTS cash_expenses (id TEXT PRIMARY KEY NOT NULL, amount_cents "
          "INTEGER NOT NULL, category TEXT NOT NULL, description TEXT, expense_date INTEGER NOT "
          "NULL, created_by TEXT, created_at INTEGER NOT NULL);" },
        { "stock_movements",
          "CREATE TABLE IF NOT EXISTS stock_movements (id TEXT PRIMARY KEY NOT NULL, product_id "
          "TEXT NOT NULL, branch_id TEXT, reference_id TEXT, reference_type TEXT NOT NULL, "
          "quantity_delta REAL NOT NULL, previous_stock REAL NOT NULL, new_stock REAL NOT NULL, "
          "reason TEXT, created_by TEXT, created_at INTEGER NOT NULL, FOREIGN KEY (product_id) "
          "REFERENCES products (id) ON DELETE RESTRICT);" },
        { "branches",
          "CREATE TABLE IF NOT EXISTS branches (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
          "address TEXT, phone TEXT, is_active INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT "
          "NULL, updated_at INTEGER NOT NULL);" },
        { "terminal_payment_intents",
          "CREATE TABLE IF NOT EXISTS terminal_payment_intents (id TEXT PRIMARY KEY NOT NULL, "
          "idempotency_key TEXT NOT NULL UNIQUE, terminal_transaction_id TEXT NOT NULL UNIQUE, "
          "amount_cents INTEGER NOT NULL, currency TEXT NOT NULL DEFAULT 'TRY', "
          "authorization_code TEXT, state TEXT NOT NULL, context_type TEXT NOT NULL, context_id "
          "TEXT, error_message TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);" },
        { "app_settings",
          "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
          "NULL, updated_at INTEGER NOT NULL);" },
        { "audit_events",
          "CREATE TABLE IF NOT EXISTS audit_events (id TEXT PRIMARY KEY NOT NULL, event_type TEXT "
          "NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, user_id TEXT, user_name "
          "TEXT, old_value TEXT, new_value TEXT, timestamp INTEGER NOT NULL, device_id TEXT, "
          "notes TEXT, previous_hash TEXT, record_hash TEXT);" },
        { "customer_installment_plans",
          "CREATE TABLE IF NOT EXISTS customer_installment_plans (id TEXT PRIMARY KEY NOT NULL, "
          "customer_id TEXT NOT NULL, total_amount_cents INTEGER NOT NULL, down_payment_cents "
          "INTEGER NOT NULL DEFAULT 0, installment_count INTEGER NOT NULL, description TEXT, "
          "status TEXT NOT NULL DEFAULT 'active', is_deleted INTEGER NOT NULL DEFAULT 0, "
          "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN KEY (customer_id) "
          "REFERENCES customers (id) ON DELETE RESTRICT);" },
        { "customer_installments",
          "CREATE TABLE IF NOT EXISTS customer_installments (id TEXT PRIMARY KEY NOT NULL, plan_id "
          "TEXT NOT NULL, customer_id TEXT NOT NULL, installment_no INTEGER NOT NULL, "
          "amount_cents INTEGER NOT NULL, paid_amount_cents INTEGER NOT NULL DEFAULT 0, due_date "
          "INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending', paid_at INTEGER, "
          "financial_transaction_id TEXT, is_deleted INTEGER NOT NULL DEFAULT 0, created_at "
          "INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN KEY (plan_id) REFERENCES "
          "customer_installment_plans (id) ON DELETE CASCADE, FOREIGN KEY (customer_id) "
          "REFERENCES customers (id) ON DELETE RESTRICT);" },
    };
    // A change to a text above reaches new files only, because IF NOT EXISTS leaves an existing
    // table as it is; older files need a step in migrate. Spelling and blanks matter as well: the
    // ledger and stock movement steps edit their texts by exact match. The newline inside the
    // sale_payments text ends its SQL comment; without it the rest of the statement would be lost.
    return tables;
}

// Index name, table and columns, in batch order.
struct IndexDefinition
{
    // The key for schemaRunIndexes and also what IF NOT EXISTS goes by: new columns under an old
    // name leave the old index in existing files.
    const char *name;
    const char *table;
    // One or more column names with commas between them, pasted unchanged into the brackets.
    const char *columns;
};

const std::vector<IndexDefinition> &schemaIndexes()
{
    // Column order counts, as SQLite searches an index from its leftmost column.
    // idx_sync_events_queue, for example, can give the rows of one sync_state already sorted by
    // causal_sequence and then client_timestamp.
    static const std::vector<IndexDefinition> indexes {
        { "idx_products_barcode", "products", "barcode" },
        { "idx_products_name", "products", "name" },
        { "idx_products_category", "products", "category_id" },
        { "idx_products_updated", "products", "updated_at" },
        { "idx_customers_name", "customers", "name" },
        { "idx_customers_phone", "customers", "phone" },
        { "idx_customers_balance", "customers", "balance_cents" },
        { "idx_sales_receipt", "sales", "receipt_no" },
        { "idx_sales_customer", "sales", "customer_id" },
        { "idx_sales_created", "sales", "created_at" },
        { "idx_sales_branch", "sales", "branch_id" },
        { "idx_sale_items_sale", "sale_items", "sale_id" },
        { "idx_sale_payments_sale", "sale_payments", "sale_id" },
        { "idx_sale_payments_type", "sale_payments", "payment_type" },
        { "idx_sale_payments_created", "sale_payments", "created_at" },
        { "idx_ledger_customer", "ledger_entries", "customer_id" },
        { "idx_ledger_sale", "ledger_entries", "reference_sale_id" },
        { "idx_ledger_created", "ledger_entries", "created_at" },
        { "idx_installments_due", "installments", "due_date, is_paid" },
        { "idx_sync_events_state", "sync_events", "sync_state, client_timestamp" },
        { "idx_sync_events_queue", "sync_events", "sync_state, causal_sequence, client_timestamp" },
        { "idx_sync_events_group", "sync_events", "group_id" },
        { "idx_sync_applied_entity", "sync_applied_events", "entity_type, entity_id" },
        { "idx_sync_applied_product_rev", "sync_applied_events", "product_id, revision" },
        { "idx_orders_number", "orders", "order_number" },
        { "idx_orders_customer", "orders", "customer_id" },
        { "idx_orders_date", "orders", "order_date" },
        { "idx_orders_branch", "orders", "branch_id" },
        { "idx_order_items_order", "order_items", "order_id" },
        { "idx_stock_movements_product", "stock_movements", "product_id" },
        { "idx_stock_movements_ref", "stock_movements", "reference_type, reference_id" },
        { "idx_stock_movements_created", "stock_movements", "created_at" },
        { "idx_stock_movements_branch", "stock_movements", "branch_id" },
        { "idx_branches_active", "branches", "is_active" },
        { "idx_cash_counts_date", "cash_counts", "count_date" },
        { "idx_cash_expenses_date", "cash_expenses", "expense_date" },
        { "idx_audit_events_entity", "audit_events", "entity_type, entity_id" },
        { "idx_audit_events_timestamp", "audit_events", "timestamp" },
        { "idx_installment_plans_customer", "customer_installment_plans", "customer_id" },
        { "idx_customer_installments_due", "customer_installments", "due_date, status" },
        { "idx_customer_installments_plan", "customer_installments", "plan_id" },
        { "idx_terminal_payment_intents_state", "terminal_payment_intents", "state, updated_at" },
    };
    return indexes;
}

QString schemaIndexStatement(const IndexDefinition &index)
{
    // The one index the batch writes without a blank before its column list.
    const bool tight = qstrcmp(index.name, "idx_terminal_payment_intents_state") == 0;
    // %3 is one blank or nothing. idx_orders_date ends in "ON orders (order_date);", while the
    // tight one ends in "ON terminal_payment_intents(state, updated_at);".
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2%3(%4);")
            .arg(QLatin1String(index.name), QLatin1String(index.table),
                 tight ? QString() : QStringLiteral(" "), QLatin1String(index.columns));
}

QString schemaTableStatement(const char *table)
{
    for (const NamedStatement &entry : schemaTables())
        if (qstrcmp(entry.first, table) == 0)
            return QString::fromUtf8(entry.second);
    // SQLite runs an empty text without an error, so a table name passed by a migration step must
    // match the list exactly or the step does nothing unnoticed.
    return {};
}

// Creates the named indexes in the order given, taking each definition from schemaIndexes. A name
// without an entry is passed over in silence, and an index that already exists is left alone.
void schemaRunIndexes(SQLite::Database &db, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        for (const IndexDefinition &index : schemaIndexes())
            if (qstrcmp(index.name, name) == 0)
                db.exec(schemaIndexStatement(index).toStdString());
}

void schemaExec(SQLite::Database &db, const QString &sql)
{
    db.exec(sql.toStdString());
}

void schemaStepSyncEventColumns(SQLite::Database &db)
{
    // Without the table there is nothing to extend, and the ALTER, UPDATE and index statements
    // below would fail.
    if (!CoreSchemaDefinitions::tableExists(db, QStringLiteral("sync_events")))
        return;
    const QStringList present = CoreSchemaDefinitions::columnNames(db, QStringLiteral("sync_events"));
    // SQLite's ADD COLUMN has no IF NOT EXISTS, so each name is checked against the columns
    // present; a file that already has some of them gets just the rest. A NOT NULL column can be
    // added only with a default that is not null, and existing rows then read 0.
    const std::vector<std::pair<const char *, const char *>> added {
        { "base_revision", "base_revision INTEGER NOT NULL DEFAULT 0" },
        { "attempts", "attempts INTEGER NOT NULL DEFAULT 0" },
        { "last_error", "last_error TEXT" },
        { "group_id", "group_id TEXT" },
        { "causal_sequence", "causal_sequence INTEGER NOT NULL DEFAULT 0" },
    };
    for (const auto &[name, definition] : added)
        if (!present.contains(QLatin1String(name)))
            schemaExec(db, QStringLiteral("ALTER TABLE sync_events ADD COLUMN ")
                                   + QLatin1String(definition) + QLatin1Char(';'));
    // Turns 'SALE' into 'sale', the spelling that kCustomerEventKinds compares with; SQLite
    // compares text by case here. Other mixed spellings are not in the list and stay as they are.
    schemaExec(db, QStringLiteral("UPDATE sync_events SET entity_type = LOWER(entity_type) WHERE "
                                  "entity_type IN ('SALE', 'PRODUCT', 'CUSTOMER');"));
    // Must follow the columns: the queue index needs causal_sequence and the group index needs
    // group_id.
    schemaRunIndexes(db, { "idx_sync_events_queue", "idx_sync_events_group" });
}

// Rebuilds the table by copy and rename, the usual way in SQLite to change the constraints of
// existing columns. The order is fixed: create the new table, fill it from the old one, drop the
// old one, rename, then index.
void schemaStepLedgerRebuild(SQLite::Database &db)
{
    if (!CoreSchemaDefinitions::tableExists(db, QStringLiteral("ledger_entries")))
        return;
    // Only the table name in the head is swapped, and the pattern must match the text in
    // schemaTables to the letter. Without a match the statement would meet the existing
    // ledger_entries and do nothing, and the INSERT below would find no ledger_entries_new.
    QString create = schemaTableStatement("ledger_entries");
    create.replace(QStringLiteral("EXISTS ledger_entries ("), QStringLiteral("EXISTS ledger_entries_new ("));
    schemaExec(db, create);
    const QStringList old = CoreSchemaDefinitions::columnNames(db, QStringLiteral("ledger_entries"));
    // Gives the column's name when the old table has it, otherwise a constant to select in its
    // place. If only balance_after_cents is absent, the SELECT reads "reference_sale_id,
    // entry_type, amount_cents, 0, description". The columns written directly into the statement
    // are not checked, so the old table must have them.
    const auto orElse = [&](const char *column, const char *fallback) {
        return old.contains(QLatin1String(column)) ? QString::fromLatin1(column)
                                                   : QString::fromLatin1(fallback);
    };
    // OR IGNORE leaves out a row that breaks a NOT NULL or primary key rule, such as one with a
    // null amount, instead of stopping. It does not cover foreign keys: with them on, an entry
    // whose customer does not exist still fails the step, and the caller's transaction undoes the
    // whole upgrade.
    schemaExec(db, QStringLiteral("INSERT OR IGNORE INTO ledger_entries_new (id, customer_id, "
                                  "reference_sale_id, entry_type, amount_cents, "
                                  "balance_after_cents, description, created_at) SELECT id, "
                                  "customer_id, %1, entry_type, amount_cents, %2, %3, created_at "
                                  "FROM ledger_entries;")
                           .arg(orElse("reference_sale_id", "NULL"),
                                orElse("balance_after_cents", "0"), orElse("description", "''")));
    // The old table has to go before the new one can take its name. Its indexes go with it, which
    // is why all three are created again after the rename.
    schemaExec(db, QStringLiteral("DROP TABLE IF EXISTS ledger_entries;"));
    schemaExec(db, QStringLiteral("ALTER TABLE ledger_entries_new RENAME TO ledger_entries;"));
    schemaRunIndexes(db, { "idx_ledger_customer", "idx_ledger_sale", "idx_ledger_created" });
}

} // namespace

const QStringList &CoreSchemaDefinitions::tableStatements()
{
    // The lambda runs once, at the first call, and later calls return the same list. It keeps the
    // order of schemaTables, on which createAll relies to have referenced tables first.
    static const QStringList statements = [] {
        QStringList list;
        for (const NamedStatement &entry : schemaTables())
            list << QString::fromUtf8(entry.second);
        return list;
    }();
    return statements;
}

const QStringList &CoreSchemaDefinitions::indexStatements()
{
    // Also built once. The texts name their tables, so they can run only after tableStatements.
    static const QStringList statements = [] {
        QStringList list;
        for (const IndexDefinition &index : schemaIndexes())
            list << schemaIndexStatement(index);
        return list;
    }();
    return statements;
}

namespace {

// Used both in the index definition and in the query condition. SQLite takes a partial index only
// when the query's WHERE clause implies the index's own, so the two must not drift apart.
constexpr auto kCustomerEventKinds = "entity_type IN ('financial_transaction', 'sale')";

// The payload's customer id as text, guarded by json_valid: an event carried over with a payload
// that is not JSON must still be writable, and json_extract would refuse it.
QString customerEventExpression(const QString &prefix)
{
    // CASE without ELSE yields NULL for a payload that is not JSON, and NULL equals no bound id,
    // so such an event simply matches no customer. The CAST makes an id stored as the number 42
    // compare equal to the text "42". SQLite uses an index on an expression only when the query
    // repeats that expression, so index and query both take it from here.
    return QStringLiteral("CAST(CASE WHEN json_valid(%1payload_json) THEN json_extract(%1payload_json, "
                          "'$.customer_id') END AS TEXT)")
            .arg(prefix);
}

} // namespace

QString CoreSchemaDefinitions::customerEventCondition(const QString &alias)
{
    // The prefix works because kCustomerEventKinds begins with its column name: alias "e" gives
    // "e.entity_type IN (...)" and reads e.payload_json, while an empty alias leaves plain names.
    // The one question mark is the customer id, which the caller binds as text.
    const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
    return prefix + QLatin1String(kCustomerEventKinds) + QStringLiteral(" AND ") + customerEventExpression(prefix)
            + QStringLiteral(" = ?");
}

const QStringList &CoreSchemaDefinitions::lookupIndexStatements()
{
    // These carry no version step of their own. The customer index holds only
    // financial_transaction and sale events, so other kinds cost it nothing on write. Changing its
    // expression under the same name would leave existing files with the old index, which the
    // changed query could no longer use; such a change needs a new name or a drop first.
    static const QStringList statements {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_items_product ON sale_items (product_id);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sync_events_entity ON sync_events (entity_type, entity_id);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sync_events_customer ON sync_events (")
                + customerEventExpression(QString()) + QStringLiteral(") WHERE ")
                + QLatin1String(kCustomerEventKinds) + u';',
    };
    return statements;
}

void CoreSchemaDefinitions::createLookupIndexes(SQLite::Database &db)
{
    // IF NOT EXISTS covers the index, not the table: sale_items and sync_events must already exist
    // or this throws.
    for (const QString &statement : lookupIndexStatements())
        schemaExec(db, statement);
}

void CoreSchemaDefinitions::createAll(SQLite::Database &db)
{
    // Tables first, since each index names one. A second run changes nothing, but neither does it
    // bring a table of an older shape up to date; that is left to migrate.
    for (const QString &statement : tableStatements())
        schemaExec(db, statement);
    for (const QString &statement : indexStatements())
        schemaExec(db, statement);
}

bool CoreSchemaDefinitions::tableExists(SQLite::Database &db, const QString &table)
{
    // The name is bound as a value and must have the same case as in the CREATE statement. Views
    // do not count, and one row is enough for the answer.
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, table.toStdString());
    return query.executeStep();
}

QStringList CoreSchemaDefinitions::columnNames(SQLite::Database &db, const QString &table)
{
    QStringList names;
    const QString sql = QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(");");
    SQLite::Statement info(db, sql.toStdString());
    while (info.executeStep())
        names << QString::fromStdString(info.getColumn("name").getString());
    return names;
}

void CoreSchemaDefinitions::safeAddColumn(SQLite::Database &db,
                                          const QString &table,
                                          const QString &definition)
{
    // A missing table is passed over, so one step can serve files that never had it.
    if (!tableExists(db, table))
        return;
    // The first word of the definition is the column: "branch_id TEXT" gives "branch_id". Without
    // trimmed() a leading blank would give an empty name. The lookup below compares by case
    // although SQLite's column names do not, so write the name as the table has it.
    const QString column = definition.trimmed().section(QLatin1Char(' '), 0, 0);
    if (columnNames(db, table).contains(column))
        return;
    schemaExec(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ")
                           + definition + QLatin1Char(';'));
}

void CoreSchemaDefinitions::safeCreateIndex(SQLite::Database &db,
                                            const QString &index,
                                            const QString &table,
                                            const QString &columns)
{
    // Checks the table but not the columns. A column added in the same step must therefore be
    // there before this is called, or SQLite refuses the index.
    if (!tableExists(db, table))
        return;
    schemaExec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index + QStringLiteral(" ON ")
                           + table + QStringLiteral(" (") + columns + QStringLiteral(");"));
}

// Brings an existing file forward one version step at a time, in rising order, because later steps
// build on what earlier ones left. A schema change needs both a step here for existing files and
// the matching text in schemaTables or schemaIndexes for new ones.
void CoreSchemaDefinitions::migrate(SQLite::Database &db, int oldVersion, int newVersion)
{
    // A step runs when the file is older than it and the target reaches it. From version 4 to 7,
    // steps 5, 6 and 7 run; 2, 3 and 4 do not.
    const auto due = [&](int step) { return oldVersion < step && newVersion >= step; };
    if (due(2))
        schemaStepSyncEventColumns(db);
    if (due(3)) {
        // Takes the current text of the table, not a frozen one. A column added to that text later
        // would already be present after this step, so the later step that adds it must check
        // first, as safeAddColumn does.
        schemaExec(db, schemaTableStatement("sync_applied_events"));
        schemaRunIndexes(db, { "idx_sync_applied_entity", "idx_sync_applied_product_rev" });
    }
    if (due(4))
        schemaStepLedgerRebuild(db);
    // The column is cut out by exact match. Should the text in schemaTables change its spelling,
    // nothing would be cut and the next step would find the column present and skip it.
    if (due(5)) {
        // The branch column comes with the next step, as older files got it.
        schemaExec(db, schemaTableStatement("stock_movements").remove(QStringLiteral("branch_id TEXT, ")));
        // idx_stock_movements_branch is left to step 6, since its column does not exist yet.
        schemaRunIndexes(db, { "idx_stock_movements_product", "idx_stock_movements_ref",
                               "idx_stock_movements_created" });
    }
    if (due(6)) {
        schemaExec(db, schemaTableStatement("branches"));
        // ADD COLUMN puts branch_id last, while new files have it further forward in sales,
        // orders, stock_movements and cash_transactions. Statements must therefore name their
        // columns, as CoreStockMovement::insertRows does, and not count on position.
        for (const char *table : { "sales", "orders", "stock_movements", "cash_transactions" })
            safeAddColumn(db, QLatin1String(table), QStringLiteral("branch_id TEXT"));
        safeCreateIndex(db, QStringLiteral("idx_branches_active"), QStringLiteral("branches"),
                        QStringLiteral("is_active"));
        // The branch indexes follow the loop above because they need the column it adds.
        safeCreateIndex(db, QStringLiteral("idx_sales_branch"), QStringLiteral("sales"),
                        QStringLiteral("branch_id"));
        safeCreateIndex(db, QStringLiteral("idx_orders_branch"), QStringLiteral("orders"),
                        QStringLiteral("branch_id"));
        safeCreateIndex(db, QStringLiteral("idx_stock_movements_branch"),
                        QStringLiteral("stock_movements"), QStringLiteral("branch_id"));
    }
    if (due(7)) {
        // Existing products become piece goods with a minimum weight of 20 grams, the same
        // defaults that a new file gets. Keep these definitions equal to those in the products
        // table text.
        safeAddColumn(db, QStringLiteral("products"),
                      QStringLiteral("sale_type TEXT NOT NULL DEFAULT 'piece'"));
        safeAddColumn(db, QStringLiteral("products"),
                      QStringLiteral("minimum_weight_grams INTEGER NOT NULL DEFAULT 20"));
        // Has to come before its index, because safeCreateIndex says nothing when the table is
        // missing and the index would just be left out.
        schemaExec(db, schemaTableStatement("terminal_payment_intents"));
        safeCreateIndex(db, QStringLiteral("idx_terminal_payment_intents_state"),
                        QStringLiteral("terminal_payment_intents"),
                        QStringLiteral("state, updated_at"));
    }
}

} // namespace korvane::core_next
