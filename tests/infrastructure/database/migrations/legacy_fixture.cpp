/*
 * Builds database files as older schema versions had them, and compares databases before and after
 * an upgrade. writeLegacyFixture creates a current file as reference, cuts its tables and indexes
 * back using the step lists below, copies seed rows, adds sample data on request and stamps the
 * version last. describeSchema and unintendedDifferences compare structure, while dumpRows and
 * changedValues compare stored values. The step lists are shared by these paths, so a new upgrade
 * step has to be entered in them; otherwise older fixtures would already contain what that step
 * adds.
 */
#include "legacy_fixture.h"

#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "platform/prefs/preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <set>

namespace korvane::test {
namespace {

// What the upgrade steps add, written down here independently of the steps themselves: a
// fixture at version v has none of what a step above v adds.
struct AddedColumn
{
    // The version whose step adds the columns. A fixture at exactly this version has them: at
    // version 13 a table has is_deleted, at version 12 it does not.
    int step;
    const char *table;
    // Each name has to match the first word of the column's definition in the current schema. A
    // name that matches nothing is passed over without an error, and the column then stays in the
    // older fixtures.
    std::vector<const char *> columns;
};

// A table may appear under several steps, and removedColumns joins the entries. At version 20, for
// example, products keeps image_url, is_deleted and is_synced, but loses sale_type,
// purchase_price, brand, origin and price_minor along with the others of steps 31, 41, 43, 52 and
// 60.
const AddedColumn kAddedColumns[] = {
    { 5, "sales", { "idempotency_key", "is_synced" } },
    { 6, "products", { "image_url" } },
    { 12, "financial_transactions", { "logical_clock", "device_id" } },
    { 13, "products", { "is_deleted", "deleted_at", "deleted_by" } },
    { 13, "customers", { "is_deleted", "deleted_at", "deleted_by" } },
    { 13, "sales", { "is_deleted", "deleted_at", "deleted_by" } },
    { 13, "orders", { "is_deleted", "deleted_at", "deleted_by" } },
    { 13, "financial_transactions", { "is_deleted", "deleted_at", "deleted_by" } },
    { 16,
      "settings",
      { "owner_name", "business_email", "business_city", "business_district", "business_type" } },
    { 17, "products", { "is_synced" } },
    { 18, "users", { "username", "pin_hash", "business_code" } },
    { 19, "financial_transactions", { "is_synced" } },
    { 19, "customers", { "is_synced" } },
    { 22,
      "settings",
      { "sound_notification_enabled",
        "sms_auto_debt_reminder_enabled",
        "sms_auto_debt_reminder_days",
        "sms_auto_debt_reminder_min_amount",
        "label_printer_enabled",
        "label_printer_ip",
        "label_printer_port",
        "label_printer_copies",
        "admin_pin_code" } },
    { 24,
      "settings",
      { "sms_sim_subscription_id",
        "sms_sim_slot_index",
        "sms_monthly_limit",
        "sms_sent_this_month",
        "sms_limit_reset_month" } },
    { 25, "users", { "failed_pin_attempts", "locked_until" } },
    { 26, "business_profile", { "version" } },
    { 27, "users", { "permissions" } },
    { 31, "products", { "sale_type", "minimum_weight_grams" } },
    { 32, "orders", { "is_synced" } },
    { 35, "sync_outbox_v4", { "base_revision" } },
    { 37, "financial_transactions", { "description", "payment_method" } },
    { 39, "sale_items", { "product_name" } },
    { 39, "order_items", { "product_name" } },
    { 40,
      "settings",
      { "print_logo",
        "print_customer_balance",
        "receipt_font",
        "receipt_text_size",
        "receipt_item_layout",
        "receipt_footer_text",
        "receipt_feed_lines",
        "auto_cut_receipt",
        "open_cash_drawer" } },
    { 41, "products", { "purchase_price", "min_stock" } },
    { 42, "audit_events", { "previous_hash", "record_hash" } },
    { 43, "products", { "brand", "unit", "shelf_code" } },
    { 44,
      "settings",
      { "label_printer_language",
        "label_printer_name",
        "label_width_mm",
        "label_height_mm",
        "label_gap_mm",
        "label_dpi" } },
    { 45,
      "settings",
      { "label_show_brand",
        "label_show_vat",
        "label_font_size",
        "label_order_show_business_name",
        "label_order_show_customer_name",
        "label_order_show_order_no",
        "label_order_show_date",
        "label_order_show_total_amount",
        "label_order_show_items_count",
        "label_order_font_size" } },
    { 46,
      "settings",
      { "label_show_business_name",
        "label_show_barcode",
        "label_show_price",
        "active_receipt_printer_id",
        "active_label_printer_id" } },
    { 46, "print_queue", { "purpose", "device_id" } },
    { 48, "sales", { "refunded_amount", "fsm_state" } },
    { 49, "orders", { "order_number" } },
    { 50, "settings", { "label_auto_detect_gap" } },
    { 52, "products", { "origin" } },
    { 53, "sales", { "discount_amount" } },
    { 53, "orders", { "discount_amount" } },
    { 54,
      "settings",
      { "auto_debt_reminder_channel",
        "auto_debt_reminder_repeat_days",
        "auto_debt_reminder_last_run" } },
    { 60, "products", { "price_minor", "purchase_price_minor" } },
    { 60, "customers", { "balance_minor", "credit_limit_minor" } },
    { 60, "financial_transactions", { "amount_minor", "paid_amount_minor", "debt_amount_minor" } },
    { 60,
      "sales",
      { "total_amount_minor",
        "paid_amount_minor",
        "refunded_amount_minor",
        "discount_amount_minor" } },
    { 60, "sale_items", { "unit_price_minor", "subtotal_minor" } },
};

// One list serves both tables and indexes, because SQLite does not let a table and an index in one
// database share a name.
struct AddedObject
{
    int step;
    const char *name;
};

// Tables and indexes of a new file that a step creates.
const AddedObject kAddedObjects[] = {
    { 4, "idx_sales_created" },
    { 4, "idx_ft_created" },
    { 4, "idx_sale_items_sale" },
    { 5, "idx_sales_idempotency" },
    { 7, "idx_sales_synced" },
    { 7, "idx_sale_items_product" },
    { 7, "idx_ft_reference" },
    { 7, "idx_audit_logs_action" },
    { 8, "sms_logs" },
    { 12, "idx_ft_logical" },
    { 13, "audit_events" },
    { 15, "business_profile" },
    { 18, "idx_users_username" },
    { 21, "print_queue" },
    { 23, "idx_orders_customer" },
    { 23, "idx_orders_status" },
    { 23, "idx_orders_created" },
    { 23, "idx_order_items_order" },
    { 23, "idx_order_items_product" },
    { 33, "sync_outbox_v4" },
    { 33, "sync_cursor_v4" },
    { 34, "terminal_payment_intents" },
    { 36, "sync_conflicts_v4" },
    { 47, "print_design_profiles" },
    { 47, "printer_devices" },
    { 47, "printer_routes" },
    { 47, "print_jobs" },
    { 47, "print_job_attempts" },
    { 48, "refunds" },
    { 48, "refund_items" },
    { 49, "order_number_sequence" },
    { 49, "idx_orders_order_number" },
    { 55, "idx_orders_active_lookup" },
    { 55, "idx_order_items_composite" },
    { 56, "product_search_fts" },
    { 58, "customer_installment_plans" },
    { 58, "customer_installments" },
    { 61, "warehouses" },
    { 61, "customer_hazelnut_escrow" },
    { 61, "warehouse_hazelnut_movements" },
    { 61, "hazelnut_price_cuts" },
};

// The reference file lacks these indexes, so their SQL has to be kept here. The list is used
// twice: to build a fixture at or above the step, and to accept the same indexes as extras in
// unintendedDifferences.
struct UpgradeOnlyIndex
{
    // The index is created without tolerance for missing columns, so the columns it uses have to
    // exist in a fixture at this version and later.
    int step;
    const char *name;
    const char *sql;
};

// Indexes that only the upgrade path creates; a file that went through those steps has them.
const UpgradeOnlyIndex kUpgradeOnlyIndexes[] = {
    { 17, "idx_products_synced", "CREATE INDEX idx_products_synced ON products (is_synced)" },
    { 19,
      "idx_ft_customer_id",
      "CREATE INDEX idx_ft_customer_id ON financial_transactions (customer_id)" },
    { 30,
      "idx_customers_normalized_name",
      "CREATE INDEX idx_customers_normalized_name ON customers (normalized_name COLLATE NOCASE)" },
    { 30,
      "idx_customers_normalized_email",
      "CREATE INDEX idx_customers_normalized_email ON customers (normalized_email COLLATE "
      "NOCASE)" },
    { 30,
      "idx_customers_phone",
      "CREATE INDEX idx_customers_phone ON customers (phone COLLATE NOCASE)" },
    { 30,
      "idx_ft_unique_cancellation",
      "CREATE UNIQUE INDEX idx_ft_unique_cancellation ON financial_transactions (reference_id) "
      "WHERE type = 'cancellation'" },
    { 30,
      "idx_ft_unique_sale",
      "CREATE UNIQUE INDEX idx_ft_unique_sale ON financial_transactions (reference_id) "
      "WHERE type = 'sale'" },
    { 32, "idx_orders_is_synced", "CREATE INDEX idx_orders_is_synced ON orders (is_synced)" },
    { 42,
      "idx_audit_events_record_hash",
      "CREATE UNIQUE INDEX idx_audit_events_record_hash ON audit_events (record_hash) "
      "WHERE record_hash IS NOT NULL" },
};

// Tables of a new file that no step creates.
const std::set<std::string> kUnmigratedTables = {
    "trigger_audit_logs", "ledger_bypass_flag", "cash_expenses",         "cash_counts",
    "failed_push_log",    "sync_state_log",     "client_telemetry_logs", "sync_quarantine_v4",
};

// Gives 0 for a name that no step lists. Since 0 is not above any fixture version, such an object
// counts as having been there from the start.
int addedAt(const std::string &name)
{
    for (const AddedObject &object : kAddedObjects) {
        if (name == object.name)
            return object.step;
    }
    return 0;
}

// Collects the columns whose step lies above the version, across all entries for the table. The
// result is empty for a table that gained none, and olderTable then keeps all of its columns.
std::set<std::string> removedColumns(const std::string &table, int version)
{
    std::set<std::string> removed;
    for (const AddedColumn &added : kAddedColumns) {
        if (added.step > version && table == added.table)
            removed.insert(added.columns.begin(), added.columns.end());
    }
    return removed;
}

// Splits a CREATE TABLE body at its top-level commas.
std::vector<std::string> definitions(const std::string &body)
{
    std::vector<std::string> parts;
    std::string current;
    // A comma separates definitions only at depth 0 and outside quotes. In "a NUMERIC(10,2), b
    // TEXT DEFAULT ','" the first comma is at depth 1 and the last is quoted, so the text splits
    // into two parts.
    int depth = 0;
    bool quoted = false;
    for (const char c : body) {
        // A quote doubled inside a literal flips the flag twice, which leaves it as it was, so
        // such literals need no case of their own.
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && c == '(')
            ++depth;
        if (!quoted && c == ')')
            --depth;
        if (!quoted && depth == 0 && c == ',') {
            parts.push_back(current);
            current.clear();
            // Skips the append below, so the separating comma ends up in neither part.
            continue;
        }
        current += c;
    }
    // No comma follows the last definition, so it is added once the loop has ended.
    parts.push_back(current);
    // The parts begin with the line breaks and indentation of the schema text. firstWord would
    // return an empty word for them, and no column would ever be recognised as removed.
    for (std::string &part : parts) {
        const auto first = part.find_first_not_of(" \n\t");
        const auto last = part.find_last_not_of(" \n\t");
        part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
    }
    return parts;
}

// Stops at a parenthesis as well as at a blank, so a table constraint written as "UNIQUE(a, b)"
// gives UNIQUE. That is not a listed column name, and the constraint is kept. A definition of one
// word is returned whole.
std::string firstWord(const std::string &definition)
{
    return definition.substr(0, definition.find_first_of(" \n\t("));
}

// The table's CREATE statement as an older version had it.
std::string olderTable(const std::string &table, const std::string &sql, int version)
{
    // The body lies between the first opening and the last closing parenthesis, so parentheses
    // inside the definitions do no harm. The text must contain both.
    const std::size_t open = sql.find('(');
    const std::size_t close = sql.rfind(')');
    const std::set<std::string> removed = removedColumns(table, version);
    // Step 62 changes a constraint on a column that was already there, which the list of added
    // columns cannot express. For these three tables the older form is therefore restored by hand.
    const bool customerRequired = version < 62
            && (table == "sales" || table == "financial_transactions" || table == "orders");

    std::string kept;
    for (std::string definition : definitions(sql.substr(open + 1, close - open - 1))) {
        const std::string word = firstWord(definition);
        // Leaving the definition out of the rebuilt statement drops the column together with its
        // own default and checks.
        if (removed.count(word))
            continue;
        // SQLite accepts column constraints in any order, so NOT NULL can simply follow whatever
        // the definition already says.
        if (customerRequired && word == "customer_id")
            definition += " NOT NULL";
        // The comma goes in front of each definition except the first one kept, so removing
        // columns at the start or the end leaves no stray comma.
        kept += (kept.empty() ? "\n  " : ",\n  ") + definition;
    }
    return "CREATE TABLE " + table + " (" + kept + "\n)";
}

// Lets one kind of failure pass, recognised by how SQLite's message begins. A failed CREATE INDEX
// leaves nothing behind, so the fixture just goes without that index. Any other error is thrown on
// and stops the build.
void execIgnoringMissing(SQLite::Database &db, const std::string &sql)
{
    try {
        db.exec(sql);
    } catch (const SQLite::Exception &error) {
        // An index of the new schema over a column the older version did not have yet.
        if (!std::string(error.what()).starts_with("no such column"))
            throw;
    }
}

std::set<std::string> columnsOf(SQLite::Database &db, const std::string &table)
{
    std::set<std::string> names;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?, 'main')");
    query.bind(1, table);
    while (query.executeStep())
        names.insert(query.getColumn(0).getString());
    return names;
}

// The order of the tests matters: is_number is true for integers too, so they have to be caught
// first to be stored as integers. A value such as 10.0 is bound as a floating-point number. The
// last branch expects text, so flags are given as 1 and 0, not as booleans.
void bindValue(SQLite::Statement &statement, int index, const Json &value)
{
    if (value.is_null())
        statement.bind(index);
    else if (value.is_number_integer())
        statement.bind(index, value.get<std::int64_t>());
    else if (value.is_number())
        statement.bind(index, value.get<double>());
    else
        statement.bind(index, value.get<std::string>());
}

// Inserts a row given in current column names, leaving out what the file's table lacks; no
// row at all when the file lacks the table.
void put(SQLite::Database &db, const std::string &table, const Json &row)
{
    // Read from the file itself and not from the step lists, so the same row fits each version.
    // The price is that a misspelled column name is dropped in silence, just like one the version
    // lacks.
    const std::set<std::string> present = columnsOf(db, table);
    if (present.empty())
        return;
    std::string columns;
    std::string marks;
    std::vector<Json> values;
    // Columns, marks and values grow together, one of each per kept key, so the value at position
    // i belongs to mark i + 1.
    for (const auto &[key, value] : row.items()) {
        if (!present.count(key))
            continue;
        columns += (columns.empty() ? "" : ", ") + key;
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    SQLite::Statement insert(db,
                             "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
    // SQLite numbers its parameters from 1, hence the shift from the vector's index.
    for (std::size_t i = 0; i < values.size(); ++i)
        bindValue(insert, int(i) + 1, values[i]);
    insert.exec();
}

// One common time for rows whose age does not matter. Rows that are compared by time are given
// their own.
constexpr const char *kStamp = "2024-01-15T09:30:00.000";

// Expects the triggers to be gone, because the balances are written by hand: the -50.5 of c-1 is
// not the sum of its ledger rows. The rows are built around edge cases, and several amounts and
// ids refer to each other, so a change to one usually calls for a change to its partners.
void writeData(SQLite::Database &db)
{
    put(db,
        "users",
        { { "id", "u-1" },
          { "name", "Ayşe" },
          { "email", "ayse@example.com" },
          { "password_hash", "x" },
          { "role", "admin" },
          { "created_at", kStamp },
          { "updated_at", kStamp } });

    // Email and credit limit are passed as Json so that a caller can give null. The phone number
    // is the same for all of these customers, so it cannot tell them apart.
    const auto customer = [&](const char *id,
                              const char *name,
                              Json email,
                              Json creditLimit,
                              double balance,
                              int deleted) {
        put(db,
            "customers",
            { { "id", id },
              { "name", name },
              { "email", email },
              { "phone", "0555 000 00 00" },
              { "balance", balance },
              { "credit_limit", creditLimit },
              { "status", "active" },
              { "created_at", kStamp },
              { "updated_at", kStamp },
              { "is_deleted", deleted } });
    };
    customer("", "Peşin Müşteri", "", 0.0, 0.0, 0);
    // The name holds letters outside ASCII, which SQLite's own case folding leaves alone, and the
    // email mixes upper and lower case. Normalising either one therefore has a visible effect.
    customer("c-1", "ŞÜKRÜ Öztürk", "Sukru@Example.COM", 1000.0, -50.5, 0);
    customer("c-2", "İpek Işık", nullptr, nullptr, 0.0, 0);
    // Marked as deleted, but below version 13 the flag has no column and is left out, so there the
    // customer is an ordinary row.
    customer("c-3", "Eski Müşteri", "eski@example.com", nullptr, 0.0, 1);

    // The brand carries the product's own id, such as "Marka 1234567", so after a merge it shows
    // which of the two rows the value came from. The purchase price of 0.285 falls between two
    // whole hundredths, 28 and 29, and makes a rounding rule visible.
    const auto product = [&](const char *id,
                             const char *name,
                             double price,
                             int quantity,
                             Json image,
                             const char *updated) {
        put(db,
            "products",
            { { "id", id },
              { "name", name },
              { "price", price },
              { "purchase_price", 0.285 },
              { "quantity", quantity },
              { "brand", std::string("Marka ") + id },
              { "image_url", image },
              { "is_active", 1 },
              { "created_at", kStamp },
              { "updated_at", updated },
              { "is_deleted", 0 } });
    };
    // A ready-catalogue pair: the alias was edited last, the canonical row has no picture.
    product("1234567",
            " Cola Zero ",
            10.0,
            7,
            "  device-image://cola.png ",
            "2024-03-01T10:00:00.000");
    // Matches the row above by a leading 0 in the id, by its name once blanks and case are
    // ignored, and by a price 0.01 away.
    product("01234567", "cola zero", 10.01, 3, nullptr, "2024-01-01T10:00:00.000");
    // Prices too far apart to be the same product.
    product("7654321", "Çay", 10.0, 1, nullptr, kStamp);
    // The ids and names match as in the pair above, so the price alone, 10.00 against 10.02, keeps
    // these two apart.
    product("07654321", "Çay", 10.02, 1, nullptr, kStamp);
    // 12.345 is another amount that falls between two hundredths, 1234 and 1235.
    product("8690001", "Fındık", 12.345, 20, nullptr, kStamp);

    // A credit sale of 12.345 with 0.285 paid leaves 12.06, the debt that ledger row ft-1 records
    // for it.
    put(db,
        "sales",
        { { "id", "s-1" },
          { "customer_id", "c-1" },
          { "receipt_no", "F-1" },
          { "total_amount", 12.345 },
          { "paid_amount", 0.285 },
          { "payment_method", "credit" },
          { "status", "completed" },
          { "created_at", kStamp },
          { "updated_at", kStamp },
          { "idempotency_key", "key-1" } });
    // A deleted sale. It names no receipt number or payment method, so those columns take whatever
    // the table gives by default.
    put(db,
        "sales",
        { { "id", "s-2" },
          { "customer_id", "" },
          { "total_amount", 5.5 },
          { "paid_amount", 5.5 },
          { "status", "completed" },
          { "created_at", kStamp },
          { "updated_at", kStamp },
          { "is_deleted", 1 },
          { "idempotency_key", "key-2" } });

    // The quantity is 1, so the subtotal equals the unit price. The lines add up to their sales:
    // 10.0 + 2.345 is the 12.345 of s-1, and 5.5 is the total of s-2.
    const auto line
            = [&](const char *id, const char *sale, const char *product, Json name, double price) {
                  put(db,
                      "sale_items",
                      { { "id", id },
                        { "sale_id", sale },
                        { "product_id", product },
                        { "product_name", name },
                        { "quantity", 1.0 },
                        { "unit_price", price },
                        { "subtotal", price },
                        { "created_at", kStamp } });
              };
    // The three lines differ in the stored name: si-1 has null and a product that exists, si-2 has
    // a name of its own that differs from its product's, and si-3 has a blank name and a product
    // id that no product row has.
    line("si-1", "s-1", "1234567", nullptr, 10.0);
    line("si-2", "s-1", "8690001", "Özel Fındık", 2.345);
    line("si-3", "s-2", "9999999", "", 5.5);

    // The reference is Json because some entries point to a sale or a plan and others to nothing.
    const auto ledger = [&](const char *id,
                            const char *type,
                            const char *customer,
                            double amount,
                            double paid,
                            double debt,
                            Json reference,
                            int deleted) {
        put(db,
            "financial_transactions",
            { { "id", id },
              { "type", type },
              { "customer_id", customer },
              { "amount", amount },
              { "paid_amount", paid },
              { "debt_amount", debt },
              { "reference_id", reference },
              { "created_at", kStamp },
              { "is_deleted", deleted } });
    };
    ledger("ft-1", "sale", "c-1", 12.345, 0.285, 12.06, "s-1", 0);
    ledger("ft-2", "payment", "c-1", 0.285, 0.285, 0.0, nullptr, 0);
    // The digits in this id and the next are greater than 9223372036854775807, the largest signed
    // 64-bit integer, so code that reads the number out of such an id cannot hold it in that type.
    ledger("trans-17912015326941994179", "manual_debt", "c-1", 40.0, 0.0, 40.0, nullptr, 0);
    // A deleted entry whose reference, s-9, matches no sale.
    ledger("trans-cancel-17908835323535612843", "cancellation", "c-1", 5.0, 5.0, 0.0, "s-9", 1);
    // The 80.0 is what remains of plan-1: a total of 100.0 less the down payment of 20.0.
    ledger("ft-plan", "manual_debt", "c-2", 80.0, 0.0, 80.0, "plan-1", 0);

    // Four installments over the remaining 80.0 come to 20.0 each. No installment rows are
    // written, only the plan, and below version 58 not even that, although its ledger entry is
    // still there.
    put(db,
        "customer_installment_plans",
        { { "id", "plan-1" },
          { "customer_id", "c-2" },
          { "total_amount", 100.0 },
          { "down_payment", 20.0 },
          { "installment_count", 4 },
          { "created_at", kStamp },
          { "updated_at", kStamp } });

    const auto order = [&](const char *id, const char *number, const char *created, int deleted) {
        put(db,
            "orders",
            { { "id", id },
              { "order_number", number },
              { "customer_id", "c-1" },
              { "status", "created" },
              { "total_amount", 30.0 },
              { "created_at", created },
              { "updated_at", created },
              { "is_deleted", deleted } });
    };
    // Sorting by time and then by id gives o-c, o-a, o-b, o-d, whereas the stored numbers run o-d,
    // o-a, o-c, o-b. The two orders differ, so a result shows which one was used. o-a and o-b
    // share a time, so only a second sort key can order them.
    order("o-b", "SP-000009", "2024-01-01T10:00:00.000", 0);
    order("o-a", "SP-000007", "2024-01-01T10:00:00.000", 0);
    order("o-c", "SP-000008", "2023-12-31T09:00:00.000", 0);
    order("o-d", "SP-000006", "2024-02-01T10:00:00.000", 1);
    // The name is blank although the product exists, the counterpart for orders of the sale lines
    // above.
    put(db,
        "order_items",
        { { "id", "oi-1" },
          { "order_id", "o-a" },
          { "product_id", "1234567" },
          { "product_name", "" },
          { "quantity", 2.0 },
          { "unit_price", 10.0 },
          { "created_at", kStamp } });

    // Refunds the line si-1 in full, 10.0 out of the sale's 12.345. The sale row itself says
    // nothing of it, so its refunded amount is left at the column's default.
    put(db,
        "refunds",
        { { "id", "r-1" },
          { "sale_id", "s-1" },
          { "amount", 10.0 },
          { "refund_method", "cash" },
          { "reason", "iade" },
          { "created_at", kStamp } });
    put(db,
        "refund_items",
        { { "id", "ri-1" },
          { "refund_id", "r-1" },
          { "sale_item_id", "si-1" },
          { "product_id", "1234567" },
          { "quantity", 1 },
          { "unit_refund_amount", 10.0 },
          { "subtotal", 10.0 } });

    const auto outbox
            = [&](const char *mutation, const char *type, const char *entity, const char *state) {
                  put(db,
                      "sync_outbox_v4",
                      { { "mutation_id", mutation },
                        { "entity_type", type },
                        { "entity_id", entity },
                        { "operation", "UPSERT" },
                        { "payload", "{}" },
                        { "state", state },
                        { "created_at", kStamp } });
              };
    // Both rows of the ready-catalogue pair have a waiting change. m-3 has the alias id but has
    // been sent, and m-4 waits but concerns a customer, so a step that touches too many outbox
    // rows shows up in one of these.
    outbox("m-1", "product", "1234567", "PENDING");
    outbox("m-2", "product", "01234567", "PENDING");
    outbox("m-3", "product", "1234567", "SENT");
    outbox("m-4", "customer", "c-1", "PENDING");

    // The single settings row describes both printers: the receipt printer by address with a blank
    // name, the label printer with address, port and name. Below version 22 the label address and
    // port have no column, and the same two values come from fillLegacyPreferences instead.
    put(db,
        "settings",
        { { "business_name", "Öztürk Bakkal" },
          { "business_phone", "" },
          { "business_address", "" },
          { "printer_name", "" },
          { "printer_ip", "192.168.1.50" },
          { "printer_port", 9100 },
          { "paper_width", 80 },
          { "print_logo", 0 },
          { "print_barcode", 1 },
          { "print_product_details", 0 },
          { "receipt_feed_lines", 4 },
          { "label_printer_enabled", 1 },
          { "label_printer_ip", "10.0.0.7" },
          { "label_printer_port", 9101 },
          { "label_printer_name", "Zebra" },
          { "label_width_mm", 60 },
          { "created_at", kStamp } });

    // Purpose and device reach the file only from version 46 on. In older fixtures the label row
    // pq-5 has nothing in those columns to tell it from the receipts.
    const auto queued = [&](const char *id,
                            const char *status,
                            int retries,
                            const char *created,
                            const char *purpose,
                            const char *device) {
        put(db,
            "print_queue",
            { { "id", id },
              { "title", id },
              { "receipt_json", "{\"lines\":[]}" },
              { "created_at", created },
              { "retry_count", retries },
              { "status", status },
              { "purpose", purpose },
              { "device_id", device },
              { "last_error", "kağıt yok" } });
    };
    // The times lie one second apart, so sorting by them gives one definite order. The statuses
    // cover waiting, failed, finished and interrupted work, and the two failed rows have 4 and 5
    // retries, so a limit at that point treats them differently.
    queued("pq-1", "pending", 0, "2024-01-01T10:00:01.000", "receipt", "receipt-printer-primary");
    queued("pq-2", "failed", 4, "2024-01-01T10:00:02.000", "receipt", "receipt-printer-primary");
    queued("pq-3", "failed", 5, "2024-01-01T10:00:03.000", "receipt", "receipt-printer-primary");
    queued("pq-4", "success", 0, "2024-01-01T10:00:04.000", "receipt", "receipt-printer-primary");
    queued("pq-5",
           "printing",
           1,
           "2024-01-01T10:00:05.000",
           "productLabel",
           "label-printer-primary");

    put(db,
        "audit_logs",
        { { "id", "al-1" },
          { "user_id", "u-1" },
          { "user_name", "Ayşe" },
          { "action", "login" },
          { "details", "{}" },
          { "created_at", kStamp } });
}

// Seeds that a file of this version holds: copied from a new file's rows of the same tables.
void copySeeds(SQLite::Database &db, const std::string &referencePath)
{
    // The path is bound as a parameter, so a quote in it cannot break the statement.
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS reference");
    attach.bind(1, referencePath);
    attach.exec();
    for (const char *table :
         { "order_number_sequence", "print_design_profiles", "warehouses", "ledger_bypass_flag" }) {
        // columnsOf looks at the main database alone. A table that this version lacks is skipped
        // here, even though the attached reference has it.
        if (columnsOf(db, table).empty())
            continue;
        // SELECT * pairs the columns by position, so each of these tables must have the same
        // columns in both files. That holds while none of them appears in kAddedColumns. OR IGNORE
        // passes over a row whose key is already taken.
        db.exec(std::string("INSERT OR IGNORE INTO main.") + table + " SELECT * FROM reference."
                + table);
    }
    // Detached at once, because an unqualified table name that main lacks would otherwise be
    // looked up in the reference file.
    db.exec("DETACH DATABASE reference");
}

// Seventeen significant digits tell any two different doubles apart. An integer 10 and a
// floating-point 10.0 both give "10", so a column that only changes from one to the other does not
// count as a changed value.
std::string numberForm(const SQLite::Column &column)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", column.getDouble());
    return text;
}

} // namespace

void writeFreshDatabase(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode = WAL");
    DatabaseSchema::createAll(db);
    db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
}

// Builds the file in a fixed order: tables, indexes, seeds, views and triggers, search index,
// sample data, version number. Older structure is derived from the current schema by removal, so
// there is no separate schema text to maintain per version. The file at path should not exist yet,
// since the tables are created without a check.
void writeLegacyFixture(const QString &path, int version, const FixtureOptions &options)
{
    const QString referencePath = path + QStringLiteral(".reference");
    writeFreshDatabase(referencePath);
    {
        SQLite::Database reference(referencePath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");

        // Reads each table's own CREATE text in the order of creation. Names starting with sqlite_
        // are reserved and cannot be created by hand, and the search tables are left to
        // ProductSearchIndex::ensure.
        SQLite::Statement tables(
                reference,
                "SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'product_search_fts%' "
                "ORDER BY rowid");
        while (tables.executeStep()) {
            const std::string name = tables.getColumn(0).getString();
            // At version 46, for instance, print_jobs is skipped because step 47 creates it.
            // Tables that no step creates count as step 0 and would be present at each version, so
            // leaving them out takes the separate option.
            if (addedAt(name) > version
                || (options.omitUnmigratedTables && kUnmigratedTables.count(name)))
                continue;
            db.exec(olderTable(name, tables.getColumn(1).getString(), version));
        }

        // SQLite creates an index by itself for a PRIMARY KEY or UNIQUE constraint and stores no
        // SQL for it. Those arrive with their table, so they are not repeated here.
        SQLite::Statement indexes(
                reference,
                "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' "
                "AND sql IS NOT NULL ORDER BY rowid");
        while (indexes.executeStep()) {
            const std::string name = indexes.getColumn(0).getString();
            // An index is skipped if its step is later or if its table was left out above. One
            // whose columns are not there yet passes this test and is dealt with by
            // execIgnoringMissing.
            if (addedAt(name) > version || columnsOf(db, indexes.getColumn(1).getString()).empty())
                continue;
            execIgnoringMissing(db, indexes.getColumn(2).getString());
        }
        // Run without tolerance: if a column is missing here, the step lists contradict each
        // other, and the build should fail.
        for (const UpgradeOnlyIndex &index : kUpgradeOnlyIndexes) {
            if (index.step <= version)
                db.exec(index.sql);
        }

        // Copied before any trigger exists, so these inserts set none off.
        copySeeds(db, referencePath.toStdString());
        // The ledger's views and triggers as files from the soft-delete columns on had them.
        if (version >= 13) {
            DatabaseSchema::createViews(db);
            DatabaseTriggers::createTriggers(db);
        }
        // The table loop skipped the search tables, so from version 56 on they are created here,
        // before the sample rows are written.
        if (version >= 56)
            ProductSearchIndex::ensure(db);
        if (options.withData) {
            // The triggers would keep balances; the fixture states them as they stood.
            DatabaseTriggers::dropTriggers(db);
            writeData(db);
            // Triggers are put back only where they had been created above. Below version 13 the
            // drop finds none and the file stays without them.
            if (version >= 13)
                DatabaseTriggers::createTriggers(db);
        }
        // Set last, so a build that stops halfway does not leave a file claiming to be at this
        // version.
        db.exec("PRAGMA user_version = " + std::to_string(version));
    }
    // The block above has closed both connections by now. On Windows the reference could not be
    // deleted while it was still open.
    QFile::remove(referencePath);
}

// Fills eight of the nine option keys and leaves out sms_auto_debt_reminder_enabled, so a
// migration has to mix stored values with a default. Calling it and then setting one key again is
// how a test varies a single value.
void fillLegacyPreferences(Preferences &prefs)
{
    prefs.setBool(QStringLiteral("sound_notification_enabled"), true);
    prefs.setInt(QStringLiteral("sms_auto_debt_reminder_days"), 30);
    prefs.setDouble(QStringLiteral("sms_auto_debt_reminder_min_amount"), 250.5);
    prefs.setBool(QStringLiteral("label_printer_enabled"), true);
    prefs.setString(QStringLiteral("label_printer_ip"), QStringLiteral("10.0.0.7"));
    // The port is held as text while the copies and days are integers, so a reader has to parse
    // this one and cope with text that is no number.
    prefs.setString(QStringLiteral("label_printer_port"), QStringLiteral("9101"));
    prefs.setInt(QStringLiteral("label_printer_copies"), 2);
    prefs.setString(QStringLiteral("admin_pin_code"), QStringLiteral("pin-hash"));
    // Three kinds of entry: a complete one with an id, a text that is not JSON, and one with just
    // an action, for which id and time are missing.
    prefs.setStringList(
            QStringLiteral("korvane_audit_logs"),
            { QStringLiteral(
                      R"({"id":"pa-1","action":"price_change","timestamp":"2021-05-01T10:00:00.000","beforeState":"10","afterState":"12","metadata":{"product":"8690001"}})"),
              QStringLiteral("not json"),
              QStringLiteral(R"({"action":"stock_change"})") });
    // Belongs to none of the migrated settings, so a test can check that clearing the moved keys
    // leaves it in place.
    prefs.setString(QStringLiteral("unrelated_key"), QStringLiteral("stays"));
}

SchemaSnapshot describeSchema(SQLite::Database &db)
{
    SchemaSnapshot snapshot;
    SQLite::Statement objects(db, "SELECT type, name, sql FROM sqlite_master");
    while (objects.executeStep()) {
        const std::string type = objects.getColumn(0).getString();
        const std::string name = objects.getColumn(1).getString();
        // The type is part of the key, so "index:x" and "table:x" stay apart. A table's SQL is
        // left blank because adding a column rewrites that text, and an upgraded table would then
        // differ from a new one with the same columns. Tables are compared by column instead.
        snapshot.objects[type + ':' + name]
                = type == "table" ? "" : objects.getColumn(2).getString();
        if (type != "table")
            continue;
        // The column name notnull is quoted because SQLite also knows it as an operator.
        SQLite::Statement info(db,
                               "SELECT name, type, \"notnull\" FROM pragma_table_info(?, 'main')");
        info.bind(1, name);
        while (info.executeStep()) {
            snapshot.columns[name][info.getColumn(0).getString()]
                    = { info.getColumn(1).getString(), info.getColumn(2).getInt() == 1 };
        }
    }
    return snapshot;
}

// Lists what separates an upgraded file from a new one, one text per difference; an empty list
// means that they agree. Differences an upgrade is expected to leave are passed over: the extra
// objects allowed below and one column type.
std::vector<std::string> unintendedDifferences(const SchemaSnapshot &upgraded,
                                               const SchemaSnapshot &fresh)
{
    // The upgrade's own history table, and the statistics table that SQLite creates when ANALYZE
    // runs. Neither is in a new file.
    std::set<std::string> allowedExtras = { "table:app_migration_history", "table:sqlite_stat1" };
    for (const UpgradeOnlyIndex &index : kUpgradeOnlyIndexes)
        allowedExtras.insert(std::string("index:") + index.name);

    std::vector<std::string> differences;
    for (const auto &[key, sql] : fresh.objects) {
        const auto it = upgraded.objects.find(key);
        if (it == upgraded.objects.end())
            differences.push_back("missing " + key);
        else if (it->second != sql)
            differences.push_back("different " + key + ": " + it->second);
    }
    for (const auto &[key, sql] : upgraded.objects) {
        if (!fresh.objects.count(key) && !allowedExtras.count(key))
            differences.push_back("extra " + key);
    }
    for (const auto &[table, columns] : fresh.columns) {
        const auto it = upgraded.columns.find(table);
        // A table that is missing altogether was already reported in the first loop, so its
        // columns are not listed one by one.
        if (it == upgraded.columns.end())
            continue;
        for (const auto &[name, column] : columns) {
            const auto found = it->second.find(name);
            if (found == it->second.end()) {
                differences.push_back("missing column " + table + '.' + name);
                continue;
            }
            const std::string &type = found->second.type;
            // NUMERIC is accepted where a new file says REAL, but not the other way round; any
            // other change of type is reported.
            if (type != column.type && !(column.type == "REAL" && type == "NUMERIC"))
                differences.push_back("column " + table + '.' + name + " is " + type + ", not "
                                      + column.type);
        }
        // Looks the other way, for columns that the upgraded table has and the new one lacks.
        // There is no list of exceptions for these.
        for (const auto &[name, column] : it->second) {
            if (!columns.count(name))
                differences.push_back("extra column " + table + '.' + name);
        }
    }
    return differences;
}

std::vector<std::string> upgradeOnlyIndexNames()
{
    std::vector<std::string> names;
    for (const UpgradeOnlyIndex &index : kUpgradeOnlyIndexes)
        names.emplace_back(index.name);
    return names;
}

// Reads the stored rows into nested maps: table, then key, then column, then the value as text.
// The search tables, SQLite's own tables and the upgrade history are left out, since changes there
// are not changes to the shop's data.
TableRows dumpRows(SQLite::Database &db)
{
    TableRows rows;
    SQLite::Statement tables(db,
                             "SELECT name FROM sqlite_master WHERE type = 'table' "
                             "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'product_search_fts%' "
                             "AND name <> 'app_migration_history'");
    std::vector<std::string> names;
    while (tables.executeStep())
        names.push_back(tables.getColumn(0).getString());
    for (const std::string &table : names) {
        // pk = 1 marks the first column of the primary key. A table without one is keyed by its
        // rowid, so its rows match between two dumps as long as they keep that number.
        SQLite::Statement key(db, "SELECT name FROM pragma_table_info(?, 'main') WHERE pk = 1");
        key.bind(1, table);
        const std::string keyColumn = key.executeStep() ? key.getColumn(0).getString() : "rowid";
        // The key is put in front as column 0 under a name of its own, and the value loop starts
        // at 1. The key column still appears in the row under its real name through the star.
        SQLite::Statement query(db, "SELECT " + keyColumn + " AS korvane_key, * FROM " + table);
        auto &tableRows = rows[table];
        while (query.executeStep()) {
            auto &row = tableRows[query.getColumn(0).getString()];
            for (int i = 1; i < query.getColumnCount(); ++i) {
                const SQLite::Column column = query.getColumn(i);
                // Text gets a leading quote, so the text 10 becomes '10 and differs from the
                // number 10, and a stored text "<null>" differs from a real null.
                row[column.getName()] = column.isNull()          ? "<null>"
                        : column.isInteger() || column.isFloat() ? numberForm(column)
                                                                 : "'" + column.getString();
            }
        }
    }
    return rows;
}

// Compares in one direction, from before to after. Lost and altered values are reported, while new
// tables, rows and columns are not, since an upgrade is expected to add those.
std::vector<std::string>
changedValues(const TableRows &before, const TableRows &after, const QStringList &rewritten)
{
    // An entry in the list can take three forms: "orders.*" passes over a whole table,
    // "products[1234567]" one row, and "orders.order_number" one column in all rows. Each form is
    // tested at its own level of the loops.
    const auto listed = [&](const std::string &entry) {
        return rewritten.contains(QString::fromStdString(entry));
    };
    std::vector<std::string> changes;
    for (const auto &[table, rows] : before) {
        if (listed(table + ".*"))
            continue;
        const auto afterTable = after.find(table);
        for (const auto &[key, row] : rows) {
            const std::string where = table + '[' + key + ']';
            if (listed(where))
                continue;
            // If the whole table has disappeared, each of its rows that is not listed is reported
            // as gone.
            if (afterTable == after.end() || !afterTable->second.count(key)) {
                changes.push_back(where + " is gone");
                continue;
            }
            const auto &afterRow = afterTable->second.at(key);
            for (const auto &[column, value] : row) {
                if (listed(table + '.' + column))
                    continue;
                const auto found = afterRow.find(column);
                if (found == afterRow.end())
                    changes.push_back(where + '.' + column + " is gone");
                else if (found->second != value)
                    changes.push_back(where + '.' + column + ": " + value + " -> " + found->second);
            }
        }
    }
    return changes;
}

// Returns each value as SQLite's own text for it, so a REAL of 100 reads "100.0". Null becomes
// "<null>" to keep it apart from an empty text.
std::vector<std::vector<std::string>> rowsOf(SQLite::Database &db, const std::string &sql)
{
    std::vector<std::vector<std::string>> rows;
    SQLite::Statement query(db, sql);
    while (query.executeStep()) {
        std::vector<std::string> row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            const SQLite::Column column = query.getColumn(i);
            row.push_back(column.isNull() ? "<null>" : column.getString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes the first column of the first row and ignores the rest. A query without rows gives "<no
// row>", which in an assertion differs from both an empty text and a null.
std::string valueOf(SQLite::Database &db, const std::string &sql)
{
    const auto rows = rowsOf(db, sql);
    return rows.empty() || rows.front().empty() ? "<no row>" : rows.front().front();
}

} // namespace korvane::test
