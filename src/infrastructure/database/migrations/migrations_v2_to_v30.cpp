// The oldest version block of the legacy upgrade: steps 4 to 30 (there are no steps 1 to 3, 20
// and 28). Tables a step creates in the form a new file still has come from the schema by name;
// tables created here in an earlier form are that form less the columns later steps add.

#include "config/turkish_normalization.h"
#include "infrastructure/database/migrations/migration_step.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane::migrations {
namespace {

// Holds the place of a version that alters nothing; running it still gives that version its
// history row.
void noChange(MigrationStep &) { }

// Unguarded, so a file lacking one of the indexed tables aborts the upgrade here instead of
// collecting a warning.
void step4(MigrationStep &step)
{
    step.createUnguarded("idx_sales_created");
    step.createUnguarded("idx_ft_created");
    step.createUnguarded("idx_sale_items_sale");
}

void step5(MigrationStep &step)
{
    // Guard::None makes an error fatal, but columns the table already has are still passed over.
    step.addColumns("sales",
                    { { "idempotency_key", "TEXT" }, { "is_synced", "INTEGER DEFAULT 0" } },
                    Guard::None);
    step.createUnguarded("idx_sales_idempotency");
}

void step6(MigrationStep &step)
{
    step.addColumns("products", { { "image_url", "TEXT" } });
}

// Each index has its own guard: a missing table costs the indexes on it and a warning for each,
// and the others are still created.
void step7(MigrationStep &step)
{
    step.create("idx_sales_synced");
    step.create("idx_sale_items_product");
    step.create("idx_ft_reference");
    step.create("idx_audit_logs_action");
}

void step8(MigrationStep &step)
{
    step.create("sms_logs");
    step.create("idx_sms_logs_status");
    step.create("idx_sms_logs_created");
}

void step12(MigrationStep &step)
{
    // SQLite accepts a NOT NULL column on a filled table only with a non-null default, so existing
    // rows read 0 for logical_clock and NULL for device_id.
    step.addColumns("financial_transactions",
                    { { "logical_clock", "INTEGER NOT NULL DEFAULT 0" }, { "device_id", "TEXT" } });
    step.create("idx_ft_logical");
}

void step13(MigrationStep &step)
{
    // The audit trail before its hash chain (step 42 adds the hashes).
    step.guarded(withoutColumns(schema::findObject("audit_events").sql,
                                { "previous_hash", "record_hash" }));
    step.create("idx_audit_events_timestamp");
    step.create("idx_audit_events_type");
    for (const char *table :
         { "products", "customers", "sales", "orders", "financial_transactions" }) {
        // Fifteen additions, each under its own guard: a file without orders gives three warnings
        // and the other tables still get their columns. Existing rows read 0 for is_deleted and
        // NULL for the other two.
        step.addColumns(table,
                        { { "is_deleted", "INTEGER DEFAULT 0" },
                          { "deleted_at", "TEXT" },
                          { "deleted_by", "TEXT" } });
    }
}

void step15(MigrationStep &step)
{
    // The profile before its version counter (step 26 adds it).
    step.guarded(withoutColumns(schema::findObject("business_profile").sql, { "version" }));
}

void step16(MigrationStep &step)
{
    step.addColumns("settings",
                    { { "owner_name", "TEXT DEFAULT ''" },
                      { "business_email", "TEXT" },
                      { "business_city", "TEXT DEFAULT ''" },
                      { "business_district", "TEXT DEFAULT ''" },
                      { "business_type", "TEXT DEFAULT ''" } });
}

void step17(MigrationStep &step)
{
    // Existing products read 1 here, unlike the sales of step 5, whose existing rows read 0.
    step.addColumns("products", { { "is_synced", "INTEGER DEFAULT 1" } });
    step.guarded("CREATE INDEX IF NOT EXISTS idx_products_synced ON products (is_synced)");
}

void step18(MigrationStep &step)
{
    // None of the three has a default, so users already in the file hold NULL until something
    // fills them.
    step.addColumns(
            "users",
            { { "username", "TEXT" }, { "pin_hash", "TEXT" }, { "business_code", "TEXT" } });
    step.create("idx_users_username");
}

void step19(MigrationStep &step)
{
    // As with products in step 17, existing rows read 1, but here NULL is ruled out as well.
    step.addColumns("financial_transactions", { { "is_synced", "INTEGER NOT NULL DEFAULT 1" } });
    step.addColumns("customers", { { "is_synced", "INTEGER NOT NULL DEFAULT 1" } });
    step.guarded("CREATE INDEX IF NOT EXISTS idx_ft_customer_id ON financial_transactions "
                 "(customer_id)");
}

void step21(MigrationStep &step)
{
    // The print queue before it knew purposes and devices (step 46 adds them).
    step.guarded(withoutColumns(schema::findObject("print_queue").sql, { "purpose", "device_id" }));
    step.create("idx_print_queue_status");
    step.create("idx_print_queue_created");
}

// Their values move in from the preference store after the blocks.
void step22(MigrationStep &step)
{
    // Until those values arrive, an existing row reads the defaults given here, such as 15 days, a
    // minimum of 100.0 and port 9100, while label_printer_ip and admin_pin_code are NULL.
    step.addColumns("settings",
                    { { "sound_notification_enabled", "INTEGER NOT NULL DEFAULT 0" },
                      { "sms_auto_debt_reminder_enabled", "INTEGER NOT NULL DEFAULT 0" },
                      { "sms_auto_debt_reminder_days", "INTEGER NOT NULL DEFAULT 15" },
                      { "sms_auto_debt_reminder_min_amount", "REAL NOT NULL DEFAULT 100.0" },
                      { "label_printer_enabled", "INTEGER NOT NULL DEFAULT 0" },
                      { "label_printer_ip", "TEXT" },
                      { "label_printer_port", "INTEGER NOT NULL DEFAULT 9100" },
                      { "label_printer_copies", "INTEGER NOT NULL DEFAULT 1" },
                      { "admin_pin_code", "TEXT" } });
}

void step23(MigrationStep &step)
{
    step.create("idx_orders_customer");
    step.create("idx_orders_status");
    step.create("idx_orders_created");
    step.create("idx_order_items_order");
    step.create("idx_order_items_product");
}

void step24(MigrationStep &step)
{
    // Only the sent counter has a default and starts at 0; the other four are NULL in an existing
    // row, so readers must cope with that.
    step.addColumns("settings",
                    { { "sms_sim_subscription_id", "INTEGER" },
                      { "sms_sim_slot_index", "INTEGER" },
                      { "sms_monthly_limit", "INTEGER" },
                      { "sms_sent_this_month", "INTEGER NOT NULL DEFAULT 0" },
                      { "sms_limit_reset_month", "INTEGER" } });
}

void step25(MigrationStep &step)
{
    // Users already in the file start with no failed attempts and a NULL locked_until.
    step.addColumns("users",
                    { { "failed_pin_attempts", "INTEGER NOT NULL DEFAULT 0" },
                      { "locked_until", "TEXT" } });
}

void step26(MigrationStep &step)
{
    // Completes the table that step 15 creates without this column. Profiles already stored start
    // at 1, and a table that has the column is left as it is.
    step.addColumns("business_profile", { { "version", "INTEGER NOT NULL DEFAULT 1" } });
}

void step27(MigrationStep &step)
{
    step.addColumns("users", { { "permissions", "TEXT" } });
}

// The customers' search columns, folded in code: SQLite's LOWER knows only ASCII, and a search
// for "sukru" must find "ŞÜKRÜ".
void step29(MigrationStep &step)
{
    // One guard covers the whole fill. If the table or a named column is missing, preparing one of
    // the two statements fails before the first update, so no customer is changed.
    step.guardedBody([&] {
        struct Names
        {
            std::string id;
            std::string name;
            std::string email;
        };
        // All rows are read before the first update, because SQLite does not define what a running
        // SELECT returns once the rows it walks are modified.
        std::vector<Names> rows;
        SQLite::Statement read(step.db(), "SELECT id, name, email FROM customers");
        while (read.executeStep()) {
            rows.push_back({ read.getColumn(0).getString(),
                             read.getColumn(1).getString(),
                             read.getColumn(2).getString() });
        }
        SQLite::Statement update(step.db(),
                                 "UPDATE customers SET normalized_name = ?, normalized_email = ? "
                                 "WHERE id = ?");
        for (const Names &row : rows) {
            // A statement that has been executed must be reset before SQLite accepts new bindings;
            // on the first pass this has no effect.
            update.reset();
            update.bind(1,
                        toStd(TurkishNormalization::normalizeTurkish(
                                QString::fromStdString(row.name))));
            // Emails are only lower-cased and do not go through the Turkish normalization used for
            // names, so a search has to fold its term differently for each column.
            update.bind(2, toStd(QString::fromStdString(row.email).toLower()));
            update.bind(3, row.id);
            update.exec();
        }
    });
}

// Unique only where the ledger allows it. A ledger that already holds two rows of one kind for
// one reference would make the index fail, and with it every later start; the rows themselves
// are the shop's history and stay, so the index is left out and the duplicates are reported.
void createUniqueLedgerIndex(MigrationStep &step, const char *index, const char *type)
{
    step.guardedBody([&] {
        // Rows without a reference are left out because a unique index treats NULLs as distinct.
        // Two 'sale' rows for one reference count as 2 and are reported; one 'sale' and one
        // 'cancellation' do not clash, as each index covers a single type.
        SQLite::Statement duplicates(step.db(),
                                     "SELECT reference_id, COUNT(*) FROM financial_transactions "
                                     "WHERE type = ? AND reference_id IS NOT NULL "
                                     "GROUP BY reference_id HAVING COUNT(*) > 1 "
                                     "ORDER BY reference_id");
        duplicates.bind(1, type);
        QStringList references;
        while (duplicates.executeStep())
            references.append(QString::fromStdString(duplicates.getColumn(0).getString()));
        if (!references.isEmpty()) {
            step.run().warn(QStringLiteral("step %1: %2 not created; more than one '%3' ledger row "
                                           "for the references %4")
                                    .arg(step.number())
                                    .arg(QString::fromUtf8(index), QString::fromUtf8(type))
                                    .arg(references.join(QStringLiteral(", "))));
            // Leaves only the lambda: the calling step goes on with its next statement and still
            // gets its history row, so later upgrades do not try this index again.
            return;
        }
        // SQLite allows no bound parameters in the WHERE of a partial index, so the type is
        // written into the text; callers must pass fixed words without quotes.
        step.unguarded("CREATE UNIQUE INDEX IF NOT EXISTS " + std::string(index)
                       + " ON financial_transactions (reference_id) WHERE type = '" + type + "'");
    });
}

void step30(MigrationStep &step)
{
    // NOCASE matches SQLite's default LIKE, which ignores ASCII case; with a binary collation the
    // index could not serve such a prefix search.
    step.guarded("CREATE INDEX IF NOT EXISTS idx_customers_normalized_name "
                 "ON customers (normalized_name COLLATE NOCASE)");
    step.guarded("CREATE INDEX IF NOT EXISTS idx_customers_normalized_email "
                 "ON customers (normalized_email COLLATE NOCASE)");
    step.guarded(
            "CREATE INDEX IF NOT EXISTS idx_customers_phone ON customers (phone COLLATE NOCASE)");
    // Checked separately, so duplicates among cancellations do not cost the sales their index.
    createUniqueLedgerIndex(step, "idx_ft_unique_cancellation", "cancellation");
    createUniqueLedgerIndex(step, "idx_ft_unique_sale", "sale");
    // Comes last so that the planner's statistics take in the indexes just created.
    step.guarded("ANALYZE");
}

using enum LegacyStep::Stamp;

// runSteps follows this order, and steps build on earlier ones, as 26 does on 15, so entries must
// stay ascending. Numbers not listed get no history row. Only step 30 is stamped in UTC; the
// others take the local default.
const LegacyStep kStepsV2ToV30[] = {
    { 4, step4 },     { 5, step5 },     { 6, step6 },     { 7, step7 },   { 8, step8 },
    { 9, noChange },  { 10, noChange }, { 11, noChange }, { 12, step12 }, { 13, step13 },
    { 14, noChange }, { 15, step15 },   { 16, step16 },   { 17, step17 }, { 18, step18 },
    { 19, step19 },   { 21, step21 },   { 22, step22 },   { 23, step23 }, { 24, step24 },
    { 25, step25 },   { 26, step26 },   { 27, step27 },   { 29, step29 }, { 30, step30, Utc },
};

} // namespace

std::span<const LegacyStep> stepsV2ToV30()
{
    // The span views a static array, so it stays valid for the whole run of the program.
    return kStepsV2ToV30;
}

} // namespace korvane::migrations
