// The business tables of the legacy database: users, catalogue, customers, sales with their
// lines, the customer ledger, refunds, orders with their lines and the order number counter.
// Amounts are lira in REAL columns, with the same amount in kuruş beside them where a `_minor`
// column exists.

#include "infrastructure/database/schema/schema_objects.h"

namespace korvane::schema {
namespace {

using enum SchemaObjectKind;

// Where foreign keys are enforced, deleting a sale also deletes its lines, but a sale with a
// refund cannot be deleted, because `refunds` restricts it. Products named in sale, order or
// refund lines are held in the same way. The `_minor` columns default to 0 and nothing here
// derives them: 12.50 lira needs 1250 written beside it, and a writer that omits it leaves 0.
// `is_synced` starts at 1 for products, customers and ledger rows but at 0 for sales and orders,
// so an insert should set it deliberately.
const SchemaObject kBusinessObjects[] = {
    { "users", Table, R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_login TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  username TEXT,
  pin_hash TEXT,
  business_code TEXT,
  failed_pin_attempts INTEGER NOT NULL DEFAULT 0,
  locked_until TEXT,
  permissions TEXT
))sql" },
    // User names are unique within one business code; rows without a user name are free.
    { "idx_users_username", Index, R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_users_username ON users (business_code, username)
WHERE username IS NOT NULL)sql" },

    // The product id is its barcode. `quantity` is INTEGER although lines carry real quantities.
    { "products", Table, R"sql(
CREATE TABLE IF NOT EXISTS products (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  price REAL NOT NULL,
  price_minor INTEGER NOT NULL DEFAULT 0,
  purchase_price REAL NOT NULL DEFAULT 0,
  purchase_price_minor INTEGER NOT NULL DEFAULT 0,
  quantity INTEGER NOT NULL,
  min_stock INTEGER NOT NULL DEFAULT 5,
  brand TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'adet',
  shelf_code TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT 'Genel',
  sku TEXT UNIQUE,
  vat INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  image_url TEXT,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by TEXT,
  is_synced INTEGER NOT NULL DEFAULT 1,
  sale_type TEXT NOT NULL DEFAULT 'piece',
  minimum_weight_grams INTEGER NOT NULL DEFAULT 20,
  origin TEXT NOT NULL DEFAULT 'TÜRKİYE'
))sql" },

    // `balance` is kept by the ledger triggers alone; `balance_minor` is not.
    { "customers", Table, R"sql(
CREATE TABLE IF NOT EXISTS customers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  normalized_name TEXT,
  email TEXT,
  normalized_email TEXT,
  phone TEXT,
  address TEXT,
  balance REAL NOT NULL DEFAULT 0,
  balance_minor INTEGER NOT NULL DEFAULT 0,
  credit_limit REAL,
  credit_limit_minor INTEGER,
  status TEXT NOT NULL DEFAULT 'active',
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by TEXT,
  is_synced INTEGER NOT NULL DEFAULT 1
))sql" },

    { "sales", Table, R"sql(
CREATE TABLE IF NOT EXISTS sales (
  id TEXT PRIMARY KEY,
  customer_id TEXT,
  receipt_no TEXT,
  total_amount REAL NOT NULL,
  total_amount_minor INTEGER NOT NULL DEFAULT 0,
  paid_amount REAL NOT NULL DEFAULT 0,
  paid_amount_minor INTEGER NOT NULL DEFAULT 0,
  payment_method TEXT,
  status TEXT NOT NULL DEFAULT 'completed',
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  idempotency_key TEXT UNIQUE,
  is_synced INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by TEXT,
  created_by TEXT,
  refunded_amount REAL NOT NULL DEFAULT 0,
  refunded_amount_minor INTEGER NOT NULL DEFAULT 0,
  fsm_state TEXT NOT NULL DEFAULT 'completed',
  discount_amount REAL NOT NULL DEFAULT 0.0,
  discount_amount_minor INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (customer_id) REFERENCES customers (id)
))sql" },

    { "sale_items", Table, R"sql(
CREATE TABLE IF NOT EXISTS sale_items (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  product_name TEXT,
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  unit_price_minor INTEGER NOT NULL DEFAULT 0,
  subtotal REAL NOT NULL,
  subtotal_minor INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  FOREIGN KEY (sale_id) REFERENCES sales (id) ON DELETE CASCADE,
  FOREIGN KEY (product_id) REFERENCES products (id)
))sql" },

    // The customer ledger: append-only, guarded by the ledger triggers.
    { "financial_transactions", Table, R"sql(
CREATE TABLE IF NOT EXISTS financial_transactions (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  customer_id TEXT,
  amount REAL NOT NULL,
  amount_minor INTEGER NOT NULL DEFAULT 0,
  paid_amount REAL NOT NULL DEFAULT 0,
  paid_amount_minor INTEGER NOT NULL DEFAULT 0,
  debt_amount REAL NOT NULL DEFAULT 0,
  debt_amount_minor INTEGER NOT NULL DEFAULT 0,
  reference_id TEXT,
  description TEXT,
  metadata TEXT,
  payment_method TEXT,
  created_at TEXT NOT NULL,
  logical_clock INTEGER NOT NULL DEFAULT 0,
  device_id TEXT,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by TEXT,
  is_synced INTEGER NOT NULL DEFAULT 1,
  FOREIGN KEY (customer_id) REFERENCES customers (id)
))sql" },
    { "idx_ft_logical", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_ft_logical ON financial_transactions (logical_clock, device_id))sql" },

    { "refunds", Table, R"sql(
CREATE TABLE IF NOT EXISTS refunds (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL,
  amount REAL NOT NULL CHECK (amount > 0),
  refund_method TEXT NOT NULL,
  external_reference TEXT,
  reason TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'completed',
  created_at TEXT NOT NULL,
  FOREIGN KEY (sale_id) REFERENCES sales (id) ON DELETE RESTRICT
))sql" },
    // A sale line occurs at most once in one refund.
    { "refund_items", Table, R"sql(
CREATE TABLE IF NOT EXISTS refund_items (
  id TEXT PRIMARY KEY,
  refund_id TEXT NOT NULL,
  sale_item_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  unit_refund_amount REAL NOT NULL,
  subtotal REAL NOT NULL,
  UNIQUE (refund_id, sale_item_id),
  FOREIGN KEY (refund_id) REFERENCES refunds (id) ON DELETE RESTRICT,
  FOREIGN KEY (sale_item_id) REFERENCES sale_items (id) ON DELETE RESTRICT,
  FOREIGN KEY (product_id) REFERENCES products (id) ON DELETE RESTRICT
))sql" },
    { "idx_refund_items_sale_item", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_refund_items_sale_item ON refund_items (sale_item_id))sql" },
    // A sale's refunds are looked up by the sale: its return and every pulled change of it.
    { "idx_refunds_sale", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_refunds_sale ON refunds (sale_id))sql" },

    { "orders", Table, R"sql(
CREATE TABLE IF NOT EXISTS orders (
  id TEXT PRIMARY KEY,
  order_number TEXT NOT NULL UNIQUE,
  customer_id TEXT,
  status TEXT NOT NULL DEFAULT 'created',
  total_amount REAL,
  order_date TEXT,
  expected_delivery_date TEXT,
  actual_delivery_date TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by TEXT,
  created_by TEXT,
  is_synced INTEGER NOT NULL DEFAULT 0,
  discount_amount REAL NOT NULL DEFAULT 0.0,
  FOREIGN KEY (customer_id) REFERENCES customers (id)
))sql" },
    { "order_items", Table, R"sql(
CREATE TABLE IF NOT EXISTS order_items (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  product_name TEXT,
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  created_at TEXT NOT NULL,
  FOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE CASCADE,
  FOREIGN KEY (product_id) REFERENCES products (id)
))sql" },

    // One row only; the seed never resets an existing counter.
    { "order_number_sequence", Table, R"sql(
CREATE TABLE IF NOT EXISTS order_number_sequence (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  next_value INTEGER NOT NULL CHECK (next_value > 0)
))sql" },
    { "order_number_sequence_row", Row, R"sql(
INSERT OR IGNORE INTO order_number_sequence (id, next_value) VALUES (1, 1))sql" },

    { "idx_financial_transactions_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_financial_transactions_customer ON financial_transactions (customer_id))sql" },
    { "idx_ft_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_ft_created ON financial_transactions (created_at))sql" },
    { "idx_ft_reference", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_ft_reference ON financial_transactions (reference_id))sql" },
    { "idx_sales_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sales_customer ON sales (customer_id))sql" },
    { "idx_sales_status", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sales_status ON sales (status))sql" },
    { "idx_sales_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sales_created ON sales (created_at))sql" },
    { "idx_sales_synced", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sales_synced ON sales (is_synced))sql" },
    { "idx_sales_idempotency", Index, R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_idempotency ON sales (idempotency_key))sql" },
    { "idx_sale_items_sale", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items (sale_id))sql" },
    { "idx_sale_items_product", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sale_items_product ON sale_items (product_id))sql" },
    { "idx_products_category", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_products_category ON products (category))sql" },
    { "idx_products_name", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_products_name ON products (name))sql" },
    { "idx_products_active_lookup", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_products_active_lookup ON products (is_deleted, is_active, category))sql" },
    { "idx_customers_status", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_customers_status ON customers (status))sql" },
    { "idx_customers_name", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_customers_name ON customers (name))sql" },
    { "idx_customers_active_lookup", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_customers_active_lookup ON customers (is_deleted, is_active))sql" },
    { "idx_orders_customer", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_customer ON orders (customer_id))sql" },
    { "idx_orders_order_number", Index, R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_order_number ON orders (order_number))sql" },
    { "idx_orders_status", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_status ON orders (status))sql" },
    { "idx_orders_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_created ON orders (created_at))sql" },
    { "idx_orders_active_lookup", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_active_lookup ON orders (is_deleted, status, created_at))sql" },
    { "idx_order_items_order", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items (order_id))sql" },
    { "idx_order_items_product", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_order_items_product ON order_items (product_id))sql" },
    { "idx_order_items_composite", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_order_items_composite ON order_items (order_id, product_id))sql" },
};

} // namespace

// Besides tables and indexes the list holds one entry of kind Row, the starting value of the order
// counter. It follows its table because the INSERT needs it, and it creates no schema object, so
// its name will not be found in sqlite_master. Running the list again is harmless to the counter:
// with `next_value` at 57, the row with id 1 already exists, OR IGNORE drops the insert and 57
// stays. The check on `id` rejects a second row under another number.
std::span<const SchemaObject> businessTables()
{
    // A view of the static array, not a copy, with its length taken from the array type. The
    // general indexes stand at the end of the array, after the tables they refer to; a new table
    // must likewise come before its own indexes.
    return kBusinessObjects;
}

} // namespace korvane::schema
