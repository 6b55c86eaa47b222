// The middle version block of the legacy upgrade: steps 31 to 49 (there is no step 38). From
// step 37 on, several steps read a table's columns first and add only what it lacks; those
// steps have no guard.

#include "infrastructure/database/migrations/legacy_printing_migration.h"
#include "infrastructure/database/migrations/migration_step.h"
#include "infrastructure/database/schema/database_schema_auxiliary.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QString>

namespace korvane::migrations {
namespace {

// SQLite accepts an added NOT NULL column only with a non-null default, so both declarations carry
// one. Products already in the file then read as 'piece' with a minimum of 20.
void step31(MigrationStep &step)
{
    step.addColumns("products",
                    { { "sale_type", "TEXT NOT NULL DEFAULT 'piece'" },
                      { "minimum_weight_grams", "INTEGER NOT NULL DEFAULT 20" } });
}

void step32(MigrationStep &step)
{
    step.addColumns("orders", { { "is_synced", "INTEGER NOT NULL DEFAULT 0" } });
    // The index names the column added just above, so the two statements cannot change places.
    step.guarded("CREATE INDEX IF NOT EXISTS idx_orders_is_synced ON orders (is_synced)");
}

void step33(MigrationStep &step)
{
    // The outbox before it carried the base revision (step 35 adds it).
    step.unguarded(withoutColumns(schema::findObject("sync_outbox_v4").sql, { "base_revision" }));
    // withoutColumns works on the schema's own statement, so a column added there later also
    // appears in this step unless it is listed too. The index needs the outbox table to exist
    // first.
    step.createUnguarded("idx_sync_outbox_v4_state");
    step.createUnguarded("sync_cursor_v4");
}

void step34(MigrationStep &step)
{
    // The objects run in list order, and the table stands first because its index needs it.
    for (const char *name : { "terminal_payment_intents", "idx_terminal_payment_intents_state" })
        schema::run(step.db(), objectIn(schema::terminalAndInstallmentTables(), name));
}

void step35(MigrationStep &step)
{
    // Rows queued since step 33 take revision 0 here, as a NOT NULL column needs a value for them.
    step.addColumns("sync_outbox_v4", { { "base_revision", "INTEGER NOT NULL DEFAULT 0" } });
}

void step36(MigrationStep &step)
{
    step.createUnguarded("sync_conflicts_v4");
}

void step37(MigrationStep &step)
{
    // ALTER TABLE fails on a missing table, so a file without this one skips the step.
    if (!tableExists(step.db(), "financial_transactions"))
        return;
    step.addColumns("financial_transactions",
                    { { "description", "TEXT" }, { "payment_method", "TEXT" } },
                    Guard::None);
}

// Lines keep the product's name so that a renamed or removed product still reads right on old
// receipts and orders.
void step39(MigrationStep &step)
{
    // The fill looks a product up by id and takes its name, so both columns must be there. If
    // either is missing, the lines still get their product_name column, but it stays unfilled.
    const QStringList productColumns = columnNames(step.db(), "products");
    const bool canFill = productColumns.contains(QStringLiteral("name"))
            && productColumns.contains(QStringLiteral("id"));
    for (const std::string table : { "sale_items", "order_items" }) {
        const QStringList columns = columnNames(step.db(), table);
        if (columns.isEmpty())
            continue;
        step.addColumns(table, { { "product_name", "TEXT" } }, Guard::None);
        if (!canFill)
            continue;
        // Only lines with a null or empty name are filled, so a name already stored is kept. A
        // line whose product row is gone gets NULL from the subquery, even where it held an empty
        // string.
        step.unguarded("UPDATE " + table
                       + " SET product_name = (SELECT name FROM products WHERE "
                         "products.id = "
                       + table
                       + ".product_id) "
                         "WHERE product_name IS NULL OR product_name = ''");
    }
}

void step40(MigrationStep &step)
{
    step.addColumns("settings",
                    { { "print_logo", "INTEGER NOT NULL DEFAULT 1" },
                      { "print_customer_balance", "INTEGER NOT NULL DEFAULT 1" },
                      { "receipt_font", "TEXT NOT NULL DEFAULT 'a'" },
                      { "receipt_text_size", "TEXT NOT NULL DEFAULT 'normal'" },
                      { "receipt_item_layout", "TEXT NOT NULL DEFAULT 'auto'" },
                      { "receipt_footer_text",
                        "TEXT NOT NULL DEFAULT 'Bizi tercih ettiğiniz için teşekkür ederiz!'" },
                      { "receipt_feed_lines", "INTEGER NOT NULL DEFAULT 2" },
                      { "auto_cut_receipt", "INTEGER NOT NULL DEFAULT 1" },
                      { "open_cash_drawer", "INTEGER NOT NULL DEFAULT 1" } },
                    Guard::None);
}

void step41(MigrationStep &step)
{
    step.addColumns("products",
                    { { "purchase_price", "REAL NOT NULL DEFAULT 0" },
                      { "min_stock", "INTEGER NOT NULL DEFAULT 5" } },
                    Guard::None);
}

void step42(MigrationStep &step)
{
    step.addColumns("audit_events",
                    { { "previous_hash", "TEXT" }, { "record_hash", "TEXT" } },
                    Guard::None);
    // The index is partial: rows without a hash, such as those older than the column, stay outside
    // it, while a second row with the same hash is refused.
    step.unguarded("CREATE UNIQUE INDEX IF NOT EXISTS idx_audit_events_record_hash "
                   "ON audit_events (record_hash) WHERE record_hash IS NOT NULL");
}

void step43(MigrationStep &step)
{
    step.addColumns("products",
                    { { "brand", "TEXT NOT NULL DEFAULT ''" },
                      { "unit", "TEXT NOT NULL DEFAULT 'adet'" },
                      { "shelf_code", "TEXT NOT NULL DEFAULT ''" } },
                    Guard::None);
}

void step44(MigrationStep &step)
{
    // Unlike steps 40 to 43, this call passes no Guard::None and so runs with the default guard of
    // addColumns.
    step.addColumns("settings",
                    { { "label_printer_language", "TEXT NOT NULL DEFAULT 'tspl'" },
                      { "label_printer_name", "TEXT" },
                      { "label_width_mm", "INTEGER NOT NULL DEFAULT 50" },
                      { "label_height_mm", "INTEGER NOT NULL DEFAULT 30" },
                      { "label_gap_mm", "INTEGER NOT NULL DEFAULT 2" },
                      { "label_dpi", "INTEGER NOT NULL DEFAULT 203" } });
}

void step45(MigrationStep &step)
{
    constexpr std::string_view on = "INTEGER NOT NULL DEFAULT 1";
    step.addColumns("settings",
                    { { "label_show_brand", on },
                      { "label_show_vat", on },
                      { "label_font_size", "TEXT NOT NULL DEFAULT 'Orta'" },
                      { "label_order_show_business_name", on },
                      { "label_order_show_customer_name", on },
                      { "label_order_show_order_no", on },
                      { "label_order_show_date", on },
                      { "label_order_show_total_amount", on },
                      { "label_order_show_items_count", on },
                      { "label_order_font_size", "TEXT NOT NULL DEFAULT 'Orta'" } });
}

// The closing UPDATE reads print_logo, which step 40 adds, and writes switches added here, so it
// has to come last. It overrides the column defaults: with print_logo at 0,
// label_show_business_name ends at 0 and not at 1.
void step46(MigrationStep &step)
{
    constexpr std::string_view on = "INTEGER NOT NULL DEFAULT 1";
    step.addColumns(
            "settings",
            { { "label_show_business_name", on },
              { "label_show_barcode", on },
              { "label_show_price", on },
              { "active_receipt_printer_id", "TEXT NOT NULL DEFAULT 'receipt-printer-primary'" },
              { "active_label_printer_id", "TEXT NOT NULL DEFAULT 'label-printer-primary'" } });
    // Jobs already queued become receipt jobs for 'receipt-printer-primary', the same id that
    // active_receipt_printer_id starts with.
    step.addColumns("print_queue",
                    { { "purpose", "TEXT NOT NULL DEFAULT 'receipt'" },
                      { "device_id", "TEXT NOT NULL DEFAULT 'receipt-printer-primary'" } });
    // The label switches start as the receipt switches the shop had set.
    step.unguarded("UPDATE settings SET label_show_business_name = print_logo, "
                   "label_show_barcode = print_barcode, label_show_price = print_product_details");
}

void step47(MigrationStep &step)
{
    LegacyPrintingMigration::createPrintingV2Tables(step.db());
    LegacyPrintingMigration::seedLegacyPrintingProfiles(step.db());
}

void step48(MigrationStep &step)
{
    // Sales already stored read as completed, with nothing refunded.
    step.addColumns("sales",
                    { { "refunded_amount", "REAL NOT NULL DEFAULT 0" },
                      { "fsm_state", "TEXT NOT NULL DEFAULT 'completed'" } });
    step.createUnguarded("refunds");
    step.createUnguarded("refund_items");
    step.createUnguarded("idx_refund_items_sale_item");
}

// Every order gets its number by creation order, "SP-" and at least six digits, and the
// counter continues after the last one.
void step49(MigrationStep &step)
{
    step.addColumns("orders", { { "order_number", "TEXT" } });

    std::vector<std::string> ids;
    // The ids are read to the end before the first UPDATE, so the writes below cannot disturb the
    // walk. Orders with the same creation time are ranked by id, which makes the numbering
    // repeatable.
    SQLite::Statement read(step.db(), "SELECT id FROM orders ORDER BY created_at ASC, id ASC");
    while (read.executeStep())
        ids.push_back(read.getColumn(0).getString());

    // Numbers are first moved out of the way, so that a file whose orders already carry unique
    // numbers never meets a number still held by another order while they are reassigned.
    step.unguarded("UPDATE orders SET order_number = '~' || id");
    SQLite::Statement update(step.db(), "UPDATE orders SET order_number = ? WHERE id = ?");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // SQLite refuses new bindings on a statement that has run until it is reset.
        update.reset();
        // The number is padded with zeros to six places: i = 0 gives SP-000001 and i = 41 gives
        // SP-000042. From the millionth order on it grows to seven digits.
        update.bind(1, toStd(QStringLiteral("SP-%1").arg(i + 1, 6, 10, QLatin1Char('0'))));
        update.bind(2, ids[i]);
        update.exec();
    }

    step.createUnguarded("idx_orders_order_number");
    // The table has to exist before the INSERT below is prepared.
    step.createUnguarded("order_number_sequence");
    // The counter lives in the row with id 1, and next_value is the first free number: three
    // orders give 4, an empty table gives 1. OR REPLACE overwrites a counter the file already
    // holds.
    SQLite::Statement sequence(step.db(),
                               "INSERT OR REPLACE INTO order_number_sequence (id, next_value) "
                               "VALUES (1, ?)");
    sequence.bind(1, static_cast<std::int64_t>(ids.size()) + 1);
    sequence.exec();
}

using enum LegacyStep::Stamp;

// Versions ascend, with 38 left out. Steps 31 to 43 name the Utc stamp; from 44 on the entries
// leave it out and take the default of LegacyStep.
const LegacyStep kStepsV31ToV49[] = {
    { 31, step31, Utc }, { 32, step32, Utc }, { 33, step33, Utc }, { 34, step34, Utc },
    { 35, step35, Utc }, { 36, step36, Utc }, { 37, step37, Utc }, { 39, step39, Utc },
    { 40, step40, Utc }, { 41, step41, Utc }, { 42, step42, Utc }, { 43, step43, Utc },
    { 44, step44 },      { 45, step45 },      { 46, step46 },      { 47, step47 },
    { 48, step48 },      { 49, step49 },
};

} // namespace

std::span<const LegacyStep> stepsV31ToV49()
{
    // The array has static storage, so the span stays valid after the call.
    return kStepsV31ToV49;
}

} // namespace korvane::migrations
