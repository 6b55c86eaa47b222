// The bookkeeping tables of the legacy database: synchronisation outbox, cursor, conflicts,
// quarantine and overlaps, failed pushes and sync transitions, both audit tables, the cash
// drawer, the single settings row, the business profile, local telemetry, the SMS log and the
// print queue of earlier versions (kept so its rows can move to the newer print tables).

#include "infrastructure/database/schema/schema_objects.h"

namespace korvane::schema {
namespace {

using enum SchemaObjectKind;

// The outbox index on (state, id) lets rows of one state be read in push order without a sort.
// `mutation_id` is unique in the outbox and is the key of the conflicts table, so a mutation has
// at most one conflict row. `settings` has no constraint that holds it to a single row, and an
// insert must supply the business name, phone, address and `created_at`, which have no defaults.
// The preference store migration updates nine `settings` columns by name and uses the same
// fallback numbers as the defaults here, so change both together.
const SchemaObject kBookkeepingObjects[] = {
    // The AUTOINCREMENT id is the push order. `state` has no default: every writer names it.
    // `sent` marks a row that has gone out at least once: the server may hold it already.
    { "sync_outbox_v4", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_outbox_v4 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mutation_id TEXT NOT NULL UNIQUE,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  operation TEXT NOT NULL,
  payload TEXT NOT NULL,
  base_revision INTEGER NOT NULL DEFAULT 0,
  state TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  sent INTEGER NOT NULL DEFAULT 0
))sql" },
    { "idx_sync_outbox_v4_state", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_outbox_v4_state ON sync_outbox_v4 (state, id))sql" },
    // Each write looks for its entity's waiting row; without this a large import turns quadratic.
    { "idx_sync_outbox_v4_entity", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_outbox_v4_entity ON sync_outbox_v4 (entity_type, entity_id, state))sql" },
    // What sales and returns did to stock, per line, by whose work and at which server revision;
    // "product:<id>" rows hold the revision of the figure a product's stock was last pulled at.
    { "sync_applied_events", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_applied_events (
  id TEXT PRIMARY KEY NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  device_id TEXT,
  product_id TEXT,
  quantity_delta REAL NOT NULL DEFAULT 0,
  own INTEGER NOT NULL DEFAULT 0,
  applied_at TEXT NOT NULL
))sql" },
    { "idx_sync_applied_events_product", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_applied_events_product ON sync_applied_events (product_id, revision))sql" },
    { "idx_sync_applied_events_entity", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_applied_events_entity ON sync_applied_events (entity_type, entity_id))sql" },
    { "sync_cursor_v4", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_cursor_v4 (
  key TEXT PRIMARY KEY,
  cursor INTEGER NOT NULL
))sql" },
    { "sync_conflicts_v4", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_conflicts_v4 (
  mutation_id TEXT PRIMARY KEY,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  server_revision INTEGER NOT NULL,
  detected_at TEXT NOT NULL,
  resolved_at TEXT
))sql" },
    { "sync_quarantine_v4", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_quarantine_v4 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source TEXT NOT NULL,
  mutation_id TEXT,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  operation TEXT,
  payload TEXT,
  error_message TEXT NOT NULL,
  quarantined_at TEXT NOT NULL
))sql" },
    { "idx_sync_quarantine_v4_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_quarantine_v4_created ON sync_quarantine_v4 (quarantined_at))sql" },
    // Pulled returns and payments kept although another workstation had taken the same goods or
    // money back first; `id` is the kind, ":" and the record's id, so each is noted once.
    { "sync_overlaps_v4", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_overlaps_v4 (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  record_id TEXT NOT NULL,
  sale_id TEXT NOT NULL,
  amount_minor INTEGER NOT NULL,
  detected_at TEXT NOT NULL
))sql" },

    { "failed_push_log", Table, R"sql(
CREATE TABLE IF NOT EXISTS failed_push_log (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL,
  error_message TEXT NOT NULL,
  attempt_count INTEGER NOT NULL DEFAULT 1,
  last_attempt_at TEXT NOT NULL,
  next_retry_at TEXT NOT NULL,
  resolved INTEGER NOT NULL DEFAULT 0
))sql" },
    { "idx_failed_push_resolved", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_failed_push_resolved ON failed_push_log (resolved))sql" },
    { "idx_failed_push_next_retry", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_failed_push_next_retry ON failed_push_log (next_retry_at))sql" },
    { "sync_state_log", Table, R"sql(
CREATE TABLE IF NOT EXISTS sync_state_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id TEXT NOT NULL,
  from_state TEXT NOT NULL,
  to_state TEXT NOT NULL,
  trigger_event TEXT NOT NULL,
  sale_id TEXT,
  device_id TEXT,
  metadata TEXT,
  occurred_at TEXT NOT NULL
))sql" },
    { "idx_sync_state_session", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_state_session ON sync_state_log (session_id))sql" },
    { "idx_sync_state_occurred", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sync_state_occurred ON sync_state_log (occurred_at))sql" },

    { "audit_logs", Table, R"sql(
CREATE TABLE IF NOT EXISTS audit_logs (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL,
  action TEXT NOT NULL,
  details TEXT NOT NULL,
  created_at TEXT NOT NULL
))sql" },
    { "idx_audit_logs_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_audit_logs_created ON audit_logs (created_at))sql" },
    { "idx_audit_logs_action", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_audit_logs_action ON audit_logs (action))sql" },
    // Hash-chained: each row carries its predecessor's hash and its own.
    { "audit_events", Table, R"sql(
CREATE TABLE IF NOT EXISTS audit_events (
  id TEXT PRIMARY KEY,
  event_type TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  user_id TEXT,
  user_name TEXT,
  old_value TEXT,
  new_value TEXT,
  timestamp TEXT NOT NULL,
  device_id TEXT,
  notes TEXT,
  previous_hash TEXT,
  record_hash TEXT NOT NULL
))sql" },
    { "idx_audit_events_timestamp", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_audit_events_timestamp ON audit_events (timestamp))sql" },
    { "idx_audit_events_type", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_audit_events_type ON audit_events (event_type))sql" },

    { "cash_expenses", Table, R"sql(
CREATE TABLE IF NOT EXISTS cash_expenses (
  id TEXT PRIMARY KEY,
  amount REAL NOT NULL,
  category TEXT NOT NULL DEFAULT 'genel',
  description TEXT NOT NULL,
  created_at TEXT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
))sql" },
    { "idx_cash_expenses_date", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_cash_expenses_date ON cash_expenses (created_at, is_deleted))sql" },
    // One drawer count per day.
    { "cash_counts", Table, R"sql(
CREATE TABLE IF NOT EXISTS cash_counts (
  id TEXT PRIMARY KEY,
  date TEXT NOT NULL UNIQUE,
  opening_balance REAL NOT NULL DEFAULT 0.0,
  counted_cash REAL NOT NULL DEFAULT 0.0,
  expected_cash REAL NOT NULL DEFAULT 0.0,
  difference REAL NOT NULL DEFAULT 0.0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql" },

    // The shop's single settings row; the opener inserts it. The printer columns are also the
    // source of the print tables when an older database is upgraded.
    { "settings", Table, R"sql(
CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  business_name TEXT NOT NULL,
  business_phone TEXT NOT NULL,
  business_address TEXT NOT NULL,
  business_tax_id TEXT,
  business_logo TEXT,
  currency TEXT NOT NULL DEFAULT '₺',
  owner_name TEXT NOT NULL DEFAULT '',
  business_email TEXT,
  business_city TEXT NOT NULL DEFAULT '',
  business_district TEXT NOT NULL DEFAULT '',
  business_type TEXT NOT NULL DEFAULT '',
  printer_name TEXT,
  printer_ip TEXT,
  printer_port INTEGER NOT NULL DEFAULT 9100,
  paper_width INTEGER NOT NULL DEFAULT 80,
  print_receipt INTEGER NOT NULL DEFAULT 1,
  print_qr_code INTEGER NOT NULL DEFAULT 1,
  print_product_details INTEGER NOT NULL DEFAULT 1,
  print_barcode INTEGER NOT NULL DEFAULT 1,
  print_copies INTEGER NOT NULL DEFAULT 1,
  print_logo INTEGER NOT NULL DEFAULT 1,
  print_customer_balance INTEGER NOT NULL DEFAULT 1,
  receipt_font TEXT NOT NULL DEFAULT 'a',
  receipt_text_size TEXT NOT NULL DEFAULT 'normal',
  receipt_item_layout TEXT NOT NULL DEFAULT 'auto',
  receipt_footer_text TEXT NOT NULL DEFAULT 'Bizi tercih ettiğiniz için teşekkür ederiz!',
  receipt_feed_lines INTEGER NOT NULL DEFAULT 2,
  auto_cut_receipt INTEGER NOT NULL DEFAULT 1,
  open_cash_drawer INTEGER NOT NULL DEFAULT 1,
  vat_categories TEXT NOT NULL DEFAULT '[]',
  sms_enabled INTEGER NOT NULL DEFAULT 0,
  sms_provider TEXT,
  sms_api_key TEXT,
  sms_template TEXT,
  qr_enabled INTEGER NOT NULL DEFAULT 1,
  qr_format TEXT NOT NULL DEFAULT 'type|id|timestamp|customerId|amount|hash',
  debug_mode INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT,
  sound_notification_enabled INTEGER NOT NULL DEFAULT 0,
  sms_auto_debt_reminder_enabled INTEGER NOT NULL DEFAULT 0,
  sms_auto_debt_reminder_days INTEGER NOT NULL DEFAULT 15,
  sms_auto_debt_reminder_min_amount REAL NOT NULL DEFAULT 100.0,
  auto_debt_reminder_channel TEXT NOT NULL DEFAULT 'both',
  auto_debt_reminder_repeat_days INTEGER NOT NULL DEFAULT 7,
  auto_debt_reminder_last_run TEXT,
  label_printer_enabled INTEGER NOT NULL DEFAULT 0,
  label_printer_name TEXT,
  label_printer_ip TEXT,
  label_printer_port INTEGER NOT NULL DEFAULT 9100,
  label_printer_copies INTEGER NOT NULL DEFAULT 1,
  label_printer_language TEXT NOT NULL DEFAULT 'tspl',
  label_width_mm INTEGER NOT NULL DEFAULT 50,
  label_height_mm INTEGER NOT NULL DEFAULT 30,
  label_gap_mm INTEGER NOT NULL DEFAULT 2,
  label_auto_detect_gap INTEGER NOT NULL DEFAULT 0,
  label_dpi INTEGER NOT NULL DEFAULT 203,
  admin_pin_code TEXT,
  sms_sim_subscription_id INTEGER,
  sms_sim_slot_index INTEGER,
  sms_monthly_limit INTEGER,
  sms_sent_this_month INTEGER NOT NULL DEFAULT 0,
  sms_limit_reset_month INTEGER,
  label_show_brand INTEGER NOT NULL DEFAULT 1,
  label_show_business_name INTEGER NOT NULL DEFAULT 1,
  label_show_barcode INTEGER NOT NULL DEFAULT 1,
  label_show_price INTEGER NOT NULL DEFAULT 1,
  label_show_vat INTEGER NOT NULL DEFAULT 1,
  label_font_size TEXT NOT NULL DEFAULT 'Orta',
  label_order_show_business_name INTEGER NOT NULL DEFAULT 1,
  label_order_show_customer_name INTEGER NOT NULL DEFAULT 1,
  label_order_show_order_no INTEGER NOT NULL DEFAULT 1,
  label_order_show_date INTEGER NOT NULL DEFAULT 1,
  label_order_show_total_amount INTEGER NOT NULL DEFAULT 1,
  label_order_show_items_count INTEGER NOT NULL DEFAULT 1,
  label_order_font_size TEXT NOT NULL DEFAULT 'Orta',
  active_receipt_printer_id TEXT NOT NULL DEFAULT 'receipt-printer-primary',
  active_label_printer_id TEXT NOT NULL DEFAULT 'label-printer-primary'
))sql" },

    { "business_profile", Table, R"sql(
CREATE TABLE IF NOT EXISTS business_profile (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  owner_name TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL,
  email TEXT,
  tax_number TEXT,
  city TEXT NOT NULL DEFAULT '',
  district TEXT NOT NULL DEFAULT '',
  currency TEXT NOT NULL DEFAULT '₺',
  tax_included INTEGER NOT NULL DEFAULT 1,
  logo_path TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT
))sql" },

    { "client_telemetry_logs", Table, R"sql(
CREATE TABLE IF NOT EXISTS client_telemetry_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  metric_name TEXT NOT NULL,
  metric_value REAL NOT NULL,
  timestamp TEXT NOT NULL,
  metadata TEXT
))sql" },

    { "sms_logs", Table, R"sql(
CREATE TABLE IF NOT EXISTS sms_logs (
  id TEXT PRIMARY KEY,
  phone TEXT NOT NULL,
  event_type TEXT NOT NULL,
  message TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  created_at TEXT NOT NULL,
  sent_at TEXT,
  error_message TEXT,
  retry_count INTEGER NOT NULL DEFAULT 0
))sql" },
    { "idx_sms_logs_status", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sms_logs_status ON sms_logs (status))sql" },
    { "idx_sms_logs_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_sms_logs_created ON sms_logs (created_at))sql" },

    { "print_queue", Table, R"sql(
CREATE TABLE IF NOT EXISTS print_queue (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  receipt_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  retry_count INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL,
  purpose TEXT NOT NULL DEFAULT 'receipt',
  device_id TEXT NOT NULL DEFAULT 'receipt-printer-primary',
  last_error TEXT
))sql" },
    { "idx_print_queue_status", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_print_queue_status ON print_queue (status))sql" },
    { "idx_print_queue_created", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_print_queue_created ON print_queue (created_at))sql" },
};

} // namespace

// Hands out the entries in the order written, with each table ahead of its indexes; a runner has
// to keep that order, since CREATE INDEX needs its table. For an existing file the statements add
// absent tables but no columns. If a file's `settings` table lacks `label_dpi`, for example,
// CREATE TABLE IF NOT EXISTS finds the table and leaves it without that column. A column added to
// the list therefore also needs an ALTER TABLE in an upgrade, and that must run before an index
// that uses the column is created.
std::span<const SchemaObject> bookkeepingTables()
{
    // The array converts to a span that takes its length from the array type, so a new entry
    // reaches callers with no count to update. The elements are const and live as long as the
    // program, so a caller may keep the span but cannot change the statements through it.
    return kBookkeepingObjects;
}

} // namespace korvane::schema
