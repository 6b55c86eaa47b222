// The auxiliary tables of the legacy database: the ledger audit written by the ledger insert
// trigger with the one-row bypass flag, the payment-terminal journal, installment plans, and the
// hazelnut warehouses, escrow lots, movements and price cuts with the default warehouse.

#include "infrastructure/database/schema/database_schema_auxiliary.h"

#include "infrastructure/database/schema/schema_objects.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane {
namespace schema {
namespace {

using enum SchemaObjectKind;

// Each entry gives an object's name, its kind and the statement that creates it. A table stands
// ahead of its index, because CREATE INDEX fails when the table is absent. IF NOT EXISTS lets the
// list run again on a finished database, but it also leaves an existing table's columns alone, so
// an edit to a CREATE TABLE here reaches only databases that do not have that table yet.
const SchemaObject kLedgerAudit[] = {
    { "trigger_audit_logs", Table, R"sql(
CREATE TABLE IF NOT EXISTS trigger_audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  trigger_name TEXT NOT NULL,
  customer_id TEXT NOT NULL,
  transaction_id TEXT NOT NULL,
  before_balance REAL NOT NULL,
  after_balance REAL NOT NULL,
  timestamp TEXT NOT NULL
))sql" },
    { "idx_trigger_audit_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_trigger_audit_customer ON trigger_audit_logs (customer_id))sql" },
    // Exactly one row and no key; the row is added by createAuditLogsTable when the table is empty.
    { "ledger_bypass_flag", Table, R"sql(
CREATE TABLE IF NOT EXISTS ledger_bypass_flag (
  active INTEGER NOT NULL DEFAULT 0
))sql" },
};

// These tables declare no foreign keys.
const SchemaObject kTerminalAndInstallments[] = {
    { "terminal_payment_intents", Table, R"sql(
CREATE TABLE IF NOT EXISTS terminal_payment_intents (
  id TEXT PRIMARY KEY,
  idempotency_key TEXT NOT NULL UNIQUE,
  terminal_transaction_id TEXT NOT NULL UNIQUE,
  amount REAL NOT NULL,
  currency TEXT NOT NULL,
  authorization_code TEXT,
  state TEXT NOT NULL,
  context_type TEXT NOT NULL,
  context_id TEXT,
  error_message TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql" },
    { "idx_terminal_payment_intents_state", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_terminal_payment_intents_state ON terminal_payment_intents (state, updated_at))sql" },
    { "customer_installment_plans", Table, R"sql(
CREATE TABLE IF NOT EXISTS customer_installment_plans (
  id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL,
  total_amount REAL NOT NULL,
  down_payment REAL NOT NULL DEFAULT 0,
  installment_count INTEGER NOT NULL,
  description TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0
))sql" },
    { "idx_installment_plans_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_installment_plans_customer ON customer_installment_plans (customer_id))sql" },
    { "customer_installments", Table, R"sql(
CREATE TABLE IF NOT EXISTS customer_installments (
  id TEXT PRIMARY KEY,
  plan_id TEXT NOT NULL,
  customer_id TEXT NOT NULL,
  installment_no INTEGER NOT NULL,
  amount REAL NOT NULL,
  paid_amount REAL NOT NULL DEFAULT 0,
  due_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  paid_at TEXT,
  financial_transaction_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0
))sql" },
    { "idx_customer_installments_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_customer_installments_customer ON customer_installments (customer_id))sql" },
    { "idx_customer_installments_plan", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_customer_installments_plan ON customer_installments (plan_id))sql" },
    { "idx_customer_installments_due", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_customer_installments_due ON customer_installments (due_date, status))sql" },
};

// Warehouse, lot and customer ids are plain text columns with no foreign keys, so SQLite accepts a
// lot whose warehouse does not exist; the writers must keep the ids matched. A lot may have
// several price cuts, since `escrow_id` is indexed but not unique. `remaining_kg` has no default
// and is not derived from `net_kg`, so an insert must supply both. The weight, stock and balance
// columns with a `_kg` name are REAL and may hold fractions.
const SchemaObject kHazelnut[] = {
    { "warehouses", Table, R"sql(
CREATE TABLE IF NOT EXISTS warehouses (
  id TEXT PRIMARY KEY,
  company_id TEXT,
  name TEXT NOT NULL,
  location TEXT,
  capacity_kg REAL NOT NULL DEFAULT 0.0,
  current_stock_kg REAL NOT NULL DEFAULT 0.0,
  average_rendiment REAL NOT NULL DEFAULT 50.0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql" },
    { "idx_warehouses_name", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_warehouses_name ON warehouses (name))sql" },
    // A farmer's lot held in a warehouse.
    { "customer_hazelnut_escrow", Table, R"sql(
CREATE TABLE IF NOT EXISTS customer_hazelnut_escrow (
  id TEXT PRIMARY KEY,
  company_id TEXT,
  customer_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  receipt_no TEXT,
  gross_kg REAL NOT NULL,
  sack_count INTEGER NOT NULL DEFAULT 0,
  tare_kg REAL NOT NULL DEFAULT 0.0,
  net_kg REAL NOT NULL,
  rendiment REAL NOT NULL DEFAULT 50.0,
  remaining_kg REAL NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  notes TEXT,
  created_by TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql" },
    { "idx_hazelnut_escrow_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_hazelnut_escrow_customer ON customer_hazelnut_escrow (customer_id))sql" },
    { "idx_hazelnut_escrow_warehouse", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_hazelnut_escrow_warehouse ON customer_hazelnut_escrow (warehouse_id))sql" },
    // Every change of a warehouse's stock, with the running balance after it.
    { "warehouse_hazelnut_movements", Table, R"sql(
CREATE TABLE IF NOT EXISTS warehouse_hazelnut_movements (
  id TEXT PRIMARY KEY,
  company_id TEXT,
  warehouse_id TEXT NOT NULL,
  movement_type TEXT NOT NULL,
  quantity_kg REAL NOT NULL,
  rendiment REAL NOT NULL DEFAULT 50.0,
  balance_kg_after REAL NOT NULL,
  average_rendiment_after REAL NOT NULL,
  reference_id TEXT,
  description TEXT,
  created_by TEXT,
  created_at TEXT NOT NULL
))sql" },
    { "idx_hazelnut_movements_warehouse", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_hazelnut_movements_warehouse ON warehouse_hazelnut_movements (warehouse_id))sql" },
    // `base_price_50` is the price per kilogram at a rendiment of 50.
    { "hazelnut_price_cuts", Table, R"sql(
CREATE TABLE IF NOT EXISTS hazelnut_price_cuts (
  id TEXT PRIMARY KEY,
  company_id TEXT,
  escrow_id TEXT NOT NULL,
  customer_id TEXT NOT NULL,
  cut_kg REAL NOT NULL,
  rendiment REAL NOT NULL,
  base_price_50 REAL NOT NULL,
  effective_price REAL NOT NULL,
  total_amount REAL NOT NULL,
  settlement_type TEXT NOT NULL DEFAULT 'ACCOUNT_CREDIT',
  financial_transaction_id TEXT,
  notes TEXT,
  created_by TEXT,
  created_at TEXT NOT NULL
))sql" },
    { "idx_hazelnut_price_cuts_escrow", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_hazelnut_price_cuts_escrow ON hazelnut_price_cuts (escrow_id))sql" },
    { "idx_hazelnut_price_cuts_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_hazelnut_price_cuts_customer ON hazelnut_price_cuts (customer_id))sql" },
};

// The primary key on `id` is what OR IGNORE works on: once the default warehouse exists, a further
// run keeps its row with whatever name, stock and average it has by then. `company_id` is a
// literal NULL and takes no parameter, which leaves nine parameters for ten columns.
constexpr const char *kInsertDefaultWarehouse = R"sql(
INSERT OR IGNORE INTO warehouses
  (id, company_id, name, location, capacity_kg, current_stock_kg, average_rendiment, is_active,
   created_at, updated_at)
VALUES (?, NULL, ?, ?, ?, ?, ?, ?, ?, ?))sql";

} // namespace

// The span is a view of a constant array with static storage, so nothing is copied and the result
// stays valid while the program runs. The same holds for the two functions below.
std::span<const SchemaObject> ledgerAuditTables()
{
    return kLedgerAudit;
}

std::span<const SchemaObject> terminalAndInstallmentTables()
{
    return kTerminalAndInstallments;
}

// Gives the tables and indexes only. The default warehouse is not in this list because its row
// needs bound values, such as the current time; createHazelnutTables adds it.
std::span<const SchemaObject> hazelnutTables()
{
    return kHazelnut;
}

} // namespace schema

// Creates `trigger_audit_logs` and the bypass flag. The table called `audit_logs` is a different
// one and belongs to the bookkeeping list.
void DatabaseSchemaAuxiliary::createAuditLogsTable(SQLite::Database &db)
{
    // Must come before the count below, which would throw if `ledger_bypass_flag` did not exist.
    schema::run(db, schema::ledgerAuditTables());
    // The table has no key to ignore on, so the one row is added only to an empty table; a flag
    // already at 1 is left for the start-up diagnostics to see.
    const int rows = db.execAndGet("SELECT COUNT(*) as cnt FROM ledger_bypass_flag").getInt();
    // COUNT(*) returns a row even for an empty table, so there is a number to test. A new table
    // gives 0 and receives its row; on the next run the count is 1 and nothing is added, so the
    // table does not grow with each start.
    if (rows == 0)
        db.exec("INSERT INTO ledger_bypass_flag (active) VALUES (0)");
}

// There are no starting rows here, so on a database that already has these tables and indexes the
// statements change nothing.
void DatabaseSchemaAuxiliary::createTerminalAndInstallmentTables(SQLite::Database &db)
{
    schema::run(db, schema::terminalAndInstallmentTables());
}

// Works in two steps whose order matters: the tables first, then the default warehouse, whose
// INSERT needs `warehouses` to exist. Both steps can be repeated without changing existing rows.
void DatabaseSchemaAuxiliary::createHazelnutTables(SQLite::Database &db)
{
    schema::run(db, schema::hazelnutTables());

    // Read once and bound to both time columns, so a new row starts with `created_at` equal to
    // `updated_at`.
    const std::string now = schema::isoLocalNow();
    SQLite::Statement insert(db, schema::kInsertDefaultWarehouse);
    // This id decides whether the row is already there. Changing the constant would add a second
    // default warehouse beside the old one in existing databases.
    insert.bind(1, std::string(kDefaultWarehouseId));
    insert.bind(2, "Ana Depo (Silo 1)");
    insert.bind(3, "Merkez");
    // `capacity_kg` is the fifth column but parameter 4, because the literal NULL for `company_id`
    // takes no number. The warehouse starts with room for 50000 kg, no stock and an average
    // rendiment of 50, the same average as the column default.
    insert.bind(4, 50000.0);
    insert.bind(5, 0.0);
    insert.bind(6, 50.0);
    insert.bind(7, 1);
    insert.bind(8, now);
    insert.bind(9, now);
    // When the id is already present, OR IGNORE makes this a statement that changes no rows, not
    // an error.
    insert.exec();
}

} // namespace korvane
