/*
 * Runs the legacy database upgrade on fixture files written at chosen old schema versions and
 * checks the schema, triggers, history rows, moved data, warnings and preference store that
 * result. A typical test writes a fixture, may alter it through a short-lived connection, calls
 * upgrade() with the path and reopens the file to query it. The broad parameterised test compares
 * rows before and after and exempts what rewrittenAbove() names, while tests from fixed versions
 * pin many of those exempt values. The failure tests compare the file's bytes around an aborted
 * run.
 */
#include "upgrade_test_support.h"

#include "infrastructure/database/schema/database_triggers.h"
#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

#include <set>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The numbered steps; 1 to 3, 20, 28 and 38 have none.
std::vector<int> stepsAbove(int version, int target = kLegacySchemaVersion)
{
    std::vector<int> steps;
    // With a target of 46, a file at version 30 gives 31 to 46 without 38, which is fifteen steps.
    for (int step = 4; step <= target; ++step) {
        // The comparison is strict because a file at version N already contains the work of step
        // N. The gaps must match the steps that write no history row, or the equality checks
        // against the history table fail.
        if (step > version && step != 20 && step != 28 && step != 38)
            steps.push_back(step);
    }
    return steps;
}

// What the steps above `version` deliberately rewrite or remove in the sample data.
QStringList rewrittenAbove(int version)
{
    // Entries come in two forms: "table.column" exempts one column in the whole table, "table[id]"
    // exempts one whole row. The list is handed to changedValues(), so a name too many here hides
    // real data loss.
    QStringList rewritten;
    // Each bound is the number of the step that does the rewriting. A file at version 21 still
    // meets step 22 and may change here, while a file at 22 is past it and must keep its value.
    if (version < 22)
        rewritten << "settings.updated_at";
    if (version < 29)
        rewritten << "customers.normalized_name"
                  << "customers.normalized_email";
    if (version < 39)
        rewritten << "sale_items.product_name"
                  << "order_items.product_name";
    if (version < 47)
        rewritten << "print_queue.status"
                  << "print_queue.last_error";
    if (version < 49)
        rewritten << "orders.order_number";
    // Step 51 merges the product twins, so both product rows change, lines pointing at the alias
    // get another product id, and the twins' two pending outbox rows disappear.
    if (version < 51) {
        rewritten << "products[1234567]"
                  << "products[01234567]"
                  << "sale_items.product_id"
                  << "order_items.product_id"
                  << "refund_items.product_id"
                  << "sync_outbox_v4[1]"
                  << "sync_outbox_v4[2]";
    }
    // The first two rows are voided if they were still live, and ft-plan gets its debt set to the
    // plan total. Other ledger rows have to come through unchanged.
    if (version < 59) {
        rewritten << "financial_transactions[trans-17912015326941994179]"
                  << "financial_transactions[trans-cancel-17908835323535612843]"
                  << "financial_transactions[ft-plan]";
    }
    return rewritten;
}

// The parameter is the schema version the fixture file is written at, and also the one passed to
// the upgrade as its starting point.
class UpgradeFromVersion
    : public UpgradeTest
    , public ::testing::WithParamInterface<int>
{
};

// The whole upgrade from each chosen old version: the result has the schema of a new file but
// for what the upgrade path intends, every step wrote its history row, and every value of the
// old file is still there unless a step is meant to rewrite it.
TEST_P(UpgradeFromVersion, EndsWithTheNewSchemaAndKeepsTheData)
{
    const int version = GetParam();
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, version, { .omitUnmigratedTables = version <= 3 });
    // The reference for the schema comparison: a database created directly in the current form,
    // without any upgrade step.
    writeFreshDatabase(path("fresh.db"));
    // Preferences are moved by step 22, so only files below it get a filled store. The last
    // expectation of the test relies on the same bound.
    if (version < 22)
        fillLegacyPreferences(m_prefs);
    TableRows before;
    SchemaSnapshot schemaBefore;
    {
        // The block closes this connection before upgrade() works on the same file, and the
        // snapshots outlive it as plain values.
        auto db = open(file);
        before = dumpRows(*db);
        schemaBefore = describeSchema(*db);
    }

    const LegacyUpgradeResult result = upgrade(file, version);
    EXPECT_THAT(result.warnings, IsEmpty());

    auto db = open(file);
    auto fresh = open(path("fresh.db"));
    const SchemaSnapshot schema = describeSchema(*db);
    EXPECT_THAT(unintendedDifferences(schema, describeSchema(*fresh)), IsEmpty());
    // The old rows are the first argument because the question is whether their values survive.
    // Columns and rows the upgrade adds are expected and must not count as differences.
    EXPECT_THAT(changedValues(before, dumpRows(*db), rewrittenAbove(version)), IsEmpty());
    // Nothing the file had is lost, the indexes of the rebuilt tables included, and every index
    // the steps create is there.
    for (const auto &[key, sql] : schemaBefore.objects)
        EXPECT_TRUE(schema.objects.count(key)) << key;
    // Object keys carry the kind before the name, as in "index:" followed by the index name. These
    // indexes come from the steps, so the comparison with the fresh file alone would not demand
    // them.
    for (const std::string &index : upgradeOnlyIndexNames())
        EXPECT_TRUE(schema.objects.count("index:" + index)) << index;
    EXPECT_THAT(DatabaseTriggers::missingOrChangedTriggers(*db), IsEmpty());
    EXPECT_EQ(valueOf(*db, "PRAGMA integrity_check"), "ok");

    std::vector<int> versions;
    // Ordering by id gives the order of insertion, so the vector comparison below checks the
    // sequence of the steps and finds repeated ones, not just missing ones.
    SQLite::Statement history(*db,
                              "SELECT version, migrated_at, status, error_message "
                              "FROM app_migration_history ORDER BY id");
    while (history.executeStep()) {
        const int step = history.getColumn(0).getInt();
        versions.push_back(step);
        const std::string stamp = history.getColumn(1).getString();
        // Steps 30 to 43 write their time stamp with a trailing Z and the others write it without.
        // Comparing two booleans checks both directions: step 29 must not have the Z and step 30
        // must.
        EXPECT_EQ(stamp.ends_with('Z'), step >= 30 && step <= 43) << step << ' ' << stamp;
        EXPECT_EQ(history.getColumn(2).getString(), "success");
        EXPECT_TRUE(history.getColumn(3).isNull());
    }
    EXPECT_EQ(versions, stepsAbove(version));
    // This is an "if and only if": a file below 22 has to report moved keys, and a file at 22 or
    // later must report none.
    EXPECT_EQ(!result.migratedPreferenceKeys.isEmpty(), version < 22);
}

// Several values sit directly below a step that rewrites data, such as 21 before 22, 46 before 47,
// 50 before 51 and 58 before 59. Version 3 runs the whole chain and 62 runs just the last step. A
// new rewriting step needs the version below it added here.
INSTANTIATE_TEST_SUITE_P(OldVersions,
                         UpgradeFromVersion,
                         ::testing::Values(3, 9, 21, 29, 45, 46, 50, 58, 61, 62));

// Starting at 3 lets later steps work on what earlier ones produced, so the expected values are
// the end state of the whole chain. The order shows in line si-1: it takes its product name in
// step 39, and step 51 moves its product id afterwards.
TEST_F(UpgradeTest, FromVersion3RewritesWhatTheStepsMove)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 3, { .omitUnmigratedTables = true });
    fillLegacyPreferences(m_prefs);
    upgrade(file, 3);
    auto db = open(file);

    // Search names folded in code, e-mails lower-cased; an absent e-mail gives empty text.
    EXPECT_EQ(
            rowsOf(*db, "SELECT id, normalized_name, normalized_email FROM customers ORDER BY id"),
            (std::vector<std::vector<std::string>> {
                    { "", "pesin musteri", "" },
                    { "c-1", "sukru ozturk", "sukru@example.com" },
                    { "c-2", "ipek isik", "" },
                    { "c-3", "eski musteri", "eski@example.com" } }));

    // Lines take the product's name; a line without a product gets none. Then the alias's
    // lines move to the canonical row.
    EXPECT_EQ(rowsOf(*db, "SELECT id, product_name, product_id FROM sale_items ORDER BY id"),
              (std::vector<std::vector<std::string>> { { "si-1", " Cola Zero ", "01234567" },
                                                       { "si-2", "Fındık", "8690001" },
                                                       { "si-3", "<null>", "9999999" } }));
    // Order lines follow the merge just as sale lines do; a line left on 1234567 would point at
    // the retired product.
    EXPECT_EQ(valueOf(*db, "SELECT product_id FROM order_items WHERE id = 'oi-1'"), "01234567");

    // The seven-digit twin is retired; the canonical row carries the newer side's stock.
    EXPECT_EQ(rowsOf(*db,
                     "SELECT id, is_active, is_deleted, deleted_by, quantity, is_synced "
                     "FROM products WHERE id IN ('1234567', '01234567') ORDER BY id"),
              (std::vector<std::vector<std::string>> {
                      { "01234567", "1", "0", "<null>", "7", "0" },
                      { "1234567", "0", "1", "migration-v51", "7", "0" } }));

    // Whole kuruş by SQLite's ROUND of the double product; a null limit stays null.
    EXPECT_EQ(valueOf(*db, "SELECT price_minor FROM products WHERE id = '8690001'"), "1235");
    // The amount is multiplied by 100 and then rounded, half away from zero. An amount of 12.345,
    // for example, gives 1234.5 and is stored as 1235.
    EXPECT_EQ(
            rowsOf(*db, "SELECT total_amount_minor, paid_amount_minor FROM sales WHERE id = 's-1'"),
            (std::vector<std::vector<std::string>> { { "1235", "28" } }));
    // The sign is kept, so a balance of -50.5 becomes -5050. A null limit has to stay apart from a
    // limit of zero, which is why c-2 must show null and not 0.
    EXPECT_EQ(rowsOf(*db,
                     "SELECT id, balance_minor, credit_limit_minor FROM customers "
                     "WHERE id IN ('c-1', 'c-2') ORDER BY id"),
              (std::vector<std::vector<std::string>> { { "c-1", "-5050", "100000" },
                                                       { "c-2", "0", "<null>" } }));

    // The listed ledger rows are voided (this file had no soft delete, so both were live).
    EXPECT_EQ(rowsOf(*db,
                     "SELECT id, is_deleted, amount, paid_amount, debt_amount "
                     "FROM financial_transactions WHERE id LIKE 'trans-%' ORDER BY id"),
              (std::vector<std::vector<std::string>> {
                      { "trans-17912015326941994179", "1", "0", "0", "0" },
                      { "trans-cancel-17908835323535612843", "1", "0", "0", "0" } }));

    // Orders numbered by creation time, then id; the counter continues after them.
    EXPECT_EQ(rowsOf(*db, "SELECT id, order_number FROM orders ORDER BY order_number"),
              (std::vector<std::vector<std::string>> { { "o-c", "SP-000001" },
                                                       { "o-a", "SP-000002" },
                                                       { "o-b", "SP-000003" },
                                                       { "o-d", "SP-000004" } }));
    // The sequence holds the number to hand out next, not the last one used. Four orders took 1 to
    // 4, so it stands at 5.
    EXPECT_EQ(valueOf(*db, "SELECT next_value FROM order_number_sequence WHERE id = 1"), "5");

    // The shop options came from the preference store, and the printers from both.
    EXPECT_EQ(rowsOf(*db,
                     "SELECT sound_notification_enabled, sms_auto_debt_reminder_enabled, "
                     "sms_auto_debt_reminder_days, sms_auto_debt_reminder_min_amount, "
                     "label_printer_enabled, label_printer_ip, label_printer_port, "
                     "label_printer_copies, admin_pin_code, updated_at FROM settings"),
              (std::vector<std::vector<std::string>> { { "1",
                                                         "0",
                                                         "30",
                                                         "250.5",
                                                         "1",
                                                         "10.0.0.7",
                                                         "9101",
                                                         "2",
                                                         "pin-hash",
                                                         "2026-01-10T12:00:00.000" } }));
    // The JSON is compared as text, so key order and spacing count as well as the values. The two
    // device ids are fixed names, which the routes checked next refer to.
    EXPECT_EQ(
            rowsOf(*db,
                   "SELECT id, name, language, transport, transport_config_json, "
                   "capabilities_json FROM printer_devices ORDER BY id"),
            (std::vector<std::vector<std::string>> {
                    { "label-printer-primary",
                      "Etiket Yazıcısı",
                      "tspl",
                      "tcp",
                      R"({"printerName":"","host":"10.0.0.7","port":9101,"labelWidthMm":50,"labelHeightMm":30,"labelGapMm":2,"dpi":203})",
                      R"({"dpi":203,"mediaWidthMm":50,"mediaHeightMm":30,"gapMm":2,"raster":true})" },
                    { "receipt-printer-primary",
                      "Fiş Yazıcısı",
                      "escPos",
                      "tcp",
                      R"({"printerName":"","host":"192.168.1.50","port":9100,"paperWidth":80})",
                      R"({"paperWidthMm":80,"raster":true,"cutter":false,"cashDrawer":false})" } }));
    // Three kinds of print share two devices: both label kinds go to the label printer and differ
    // only in their design profile.
    EXPECT_EQ(rowsOf(*db,
                     "SELECT kind, device_id, design_profile_id FROM printer_routes ORDER BY kind"),
              (std::vector<std::vector<std::string>> {
                      { "orderLabel", "label-printer-primary", "order-label-default-v1" },
                      { "productLabel", "label-printer-primary", "product-label-default-v1" },
                      { "receipt", "receipt-printer-primary", "receipt-default-v1" } }));

    // The audit entries: the bad one skipped, the one without id or time given both.
    EXPECT_EQ(rowsOf(*db,
                     "SELECT user_id, user_name, action, details, created_at FROM audit_logs "
                     "WHERE id = 'pa-1'"),
              (std::vector<std::vector<std::string>> {
                      { "system",
                        "Tercih deposundan aktarım",
                        "price_change",
                        R"({"before":"10","after":"12","metadata":{"product":"8690001"}})",
                        "2021-05-01T10:00:00.000" } }));
    // This entry is selected by its action because its id is generated during the upgrade. The
    // length of 36 is that of a UUID written with hyphens. Absent values become empty text, absent
    // metadata an empty object, and the time is the same stamp the settings row received.
    EXPECT_EQ(
            rowsOf(*db,
                   "SELECT length(id), details, created_at FROM audit_logs "
                   "WHERE action = 'stock_change'"),
            (std::vector<std::vector<std::string>> { { "36",
                                                       R"({"before":"","after":"","metadata":{}})",
                                                       "2026-01-10T12:00:00.000" } }));
    // The total catches an entry that got in under another id or action, which the two selections
    // above would not show.
    EXPECT_EQ(valueOf(*db, "SELECT COUNT(*) FROM audit_logs"), "3");

    // The moved keys are gone once the upgrade committed; others stay.
    EXPECT_THAT(m_prefs.keys(), ElementsAre(QStringLiteral("unrelated_key")));

    // A sale, a ledger row and an order may now stand without a customer.
    db->exec("PRAGMA foreign_keys = ON");
    // The inserts leave customer_id out. They need no expectation of their own, because exec()
    // throws if the column is still NOT NULL, and that fails the test. Enforcement is switched on
    // only after the upgrade, which refuses to run with it.
    db->exec("INSERT INTO sales (id, total_amount, created_at, updated_at) "
             "VALUES ('s-new', 1.0, 'x', 'x')");
    db->exec("INSERT INTO financial_transactions (id, type, amount, created_at) "
             "VALUES ('ft-new', 'payment', 1.0, 'x')");
    // SP-000005 is the first number the renumbering left free; a lower one would collide with an
    // existing order.
    db->exec("INSERT INTO orders (id, order_number, created_at, updated_at) "
             "VALUES ('o-new', 'SP-000005', 'x', 'x')");
}

// Version 46 is the last one before the print queue moves in step 47, so the fixture still holds
// its jobs in the old table. The same run also passes the product merge of step 51 and its
// clean-up of the outbox.
TEST_F(UpgradeTest, FromVersion46MovesTheOldPrintQueueAndTheOutbox)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 46);
    upgrade(file, 46);
    auto db = open(file);

    // New ids are the old ones behind "legacy-", so each job can be traced back. Attempt counts
    // and error texts are carried over. Only the job in retryWait gets a next attempt, set to the
    // time of the upgrade and so due at once, and only the abandoned one gets an error code. The
    // fifth row shows that a label job is routed to the label printer and its own profile.
    EXPECT_EQ(rowsOf(*db,
                     "SELECT id, kind, device_id, design_profile_id, state, attempt_count, "
                     "next_attempt_at, error_code, error_message, payload_json "
                     "FROM print_jobs ORDER BY id"),
              (std::vector<std::vector<std::string>> { { "legacy-pq-1",
                                                         "receipt",
                                                         "receipt-printer-primary",
                                                         "receipt-default-v1",
                                                         "queued",
                                                         "0",
                                                         "<null>",
                                                         "<null>",
                                                         "kağıt yok",
                                                         R"({"lines":[]})" },
                                                       { "legacy-pq-2",
                                                         "receipt",
                                                         "receipt-printer-primary",
                                                         "receipt-default-v1",
                                                         "retryWait",
                                                         "4",
                                                         "2026-01-10T12:00:00.000",
                                                         "<null>",
                                                         "kağıt yok",
                                                         R"({"lines":[]})" },
                                                       { "legacy-pq-3",
                                                         "receipt",
                                                         "receipt-printer-primary",
                                                         "receipt-default-v1",
                                                         "failed",
                                                         "5",
                                                         "<null>",
                                                         "legacy_abandoned",
                                                         "kağıt yok",
                                                         R"({"lines":[]})" },
                                                       { "legacy-pq-4",
                                                         "receipt",
                                                         "receipt-printer-primary",
                                                         "receipt-default-v1",
                                                         "delivered",
                                                         "0",
                                                         "<null>",
                                                         "<null>",
                                                         "kağıt yok",
                                                         R"({"lines":[]})" },
                                                       { "legacy-pq-5",
                                                         "productLabel",
                                                         "label-printer-primary",
                                                         "product-label-default-v1",
                                                         "queued",
                                                         "1",
                                                         "<null>",
                                                         "<null>",
                                                         "kağıt yok",
                                                         R"({"lines":[]})" } }));
    // A job carries its own copy of the transport, wrapped as kind and config, and does not merely
    // refer to the device row.
    EXPECT_EQ(
            valueOf(*db, "SELECT transport_snapshot_json FROM print_jobs WHERE id = 'legacy-pq-1'"),
            R"({"kind":"tcp","config":{"printerName":"","host":"192.168.1.50","port":9100,"paperWidth":80}})");
    // The media width is 60 here, while the file upgraded from version 3 ends with 50, so the
    // snapshot has to follow the printer of this file.
    EXPECT_EQ(valueOf(*db,
                      "SELECT capability_snapshot_json FROM print_jobs WHERE id = 'legacy-pq-5'"),
              R"({"dpi":203,"mediaWidthMm":60,"mediaHeightMm":30,"gapMm":2,"raster":true})");
    // Moved rows stay in the old table but are closed as abandoned, so no job is pending in both
    // queues. Their last error is replaced by the note, and the earlier text lives on in
    // print_jobs. Row pq-4 was already finished and keeps both its status and its error text.
    EXPECT_EQ(rowsOf(*db, "SELECT id, status, last_error FROM print_queue ORDER BY id"),
              (std::vector<std::vector<std::string>> {
                      { "pq-1", "abandoned", "Yeni yazdırma kuyruğuna taşındı (v47)." },
                      { "pq-2", "abandoned", "Yeni yazdırma kuyruğuna taşındı (v47)." },
                      { "pq-3", "abandoned", "Yeni yazdırma kuyruğuna taşındı (v47)." },
                      { "pq-4", "success", "kağıt yok" },
                      { "pq-5", "abandoned", "Yeni yazdırma kuyruğuna taşındı (v47)." } }));

    // The receipt profile follows the old switches (logo off, product details off, four lines).
    const std::string receipt = valueOf(
            *db,
            "SELECT definition_json FROM print_design_profiles WHERE id = 'receipt-default-v1'");
    // The three raw strings join into one literal before the comparison, so a comma at a seam must
    // stand inside one of them.
    EXPECT_EQ(
            receipt,
            R"({"showLogo":false,"showBarcode":true,"showProductDetails":false,"showCustomerBalance":true,)"
            R"("font":"a","textSize":"normal","itemLayout":"auto","footerText":"Bizi tercih ettiğiniz için teşekkür ederiz!",)"
            R"("feedLines":4,"autoCut":true,"openCashDrawer":true})");
    // The name is this file's own; the file upgraded from version 3 ends with the general name
    // instead.
    EXPECT_EQ(valueOf(*db, "SELECT name FROM printer_devices WHERE id = 'label-printer-primary'"),
              "Zebra");

    // Both twins' pending product entries are dropped; sent ones and other entities stay.
    EXPECT_EQ(rowsOf(*db, "SELECT mutation_id FROM sync_outbox_v4 ORDER BY id"),
              (std::vector<std::vector<std::string>> { { "m-3" }, { "m-4" } }));
    // The canonical row takes the alias's trimmed picture and newer data.
    EXPECT_EQ(
            rowsOf(*db, "SELECT name, price, brand, image_url FROM products WHERE id = '01234567'"),
            (std::vector<std::vector<std::string>> {
                    { " Cola Zero ", "10.0", "Marka 1234567", "device-image://cola.png" } }));
    // A deleted sale is filled like any other; a ledger row deleted before keeps its amount
    // (whole, as the rebuilt NUMERIC column stores it).
    EXPECT_EQ(valueOf(*db, "SELECT total_amount_minor FROM sales WHERE id = 's-2'"), "550");
    EXPECT_EQ(valueOf(*db,
                      "SELECT amount FROM financial_transactions "
                      "WHERE id = 'trans-cancel-17908835323535612843'"),
              "5");
}

// Step 59 is the first to run here. The broad test exempts the ft-plan row, so this is where its
// values are pinned: amount and debt both 100, nothing paid.
TEST_F(UpgradeTest, FromVersion58SetsInstallmentDebtsToThePlanTotal)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 58);
    upgrade(file, 58);
    auto db = open(file);
    EXPECT_EQ(rowsOf(*db,
                     "SELECT amount, debt_amount, paid_amount FROM financial_transactions "
                     "WHERE id = 'ft-plan'"),
              (std::vector<std::vector<std::string>> { { "100", "100", "0" } }));
}

// Names already on a line (an older build had the column) stay; empty ones take the product's.
TEST_F(UpgradeTest, FromVersion38FillsOnlyEmptyLineNames)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 38);
    {
        auto db = open(file);
        // Step 39 now meets a column that is already there. That error is tolerated, and the
        // filling of names after it must still take place. Table order_items is left alone and
        // takes the ordinary path.
        db->exec("ALTER TABLE sale_items ADD COLUMN product_name TEXT");
        // The CASE has no ELSE, so si-1 becomes null. The three lines thus cover a missing name, a
        // given name and an empty one.
        db->exec("UPDATE sale_items SET product_name = CASE id WHEN 'si-2' THEN 'Özel Fındık' "
                 "WHEN 'si-3' THEN '' END");
    }
    upgrade(file, 38);
    auto db = open(file);
    // Line si-3 began with empty text and ends as null, because there is no product to take a name
    // from.
    EXPECT_EQ(rowsOf(*db, "SELECT id, product_name FROM sale_items ORDER BY id"),
              (std::vector<std::vector<std::string>> { { "si-1", " Cola Zero " },
                                                       { "si-2", "Özel Fındık" },
                                                       { "si-3", "<null>" } }));
    EXPECT_EQ(valueOf(*db, "SELECT product_name FROM order_items WHERE id = 'oi-1'"),
              " Cola Zero ");
}

// Numbers an older build had already given are replaced by creation order, even where the new
// number is still held by another order at that moment.
TEST_F(UpgradeTest, RenumbersOrdersThatAlreadyHadNumbers)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 46);
    {
        auto db = open(file);
        db->exec("ALTER TABLE orders ADD COLUMN order_number TEXT");
        // The numbers are set to the wrong order in two crossed pairs: o-a and o-c hold each
        // other's number, and so do o-b and o-d.
        db->exec("UPDATE orders SET order_number = CASE id WHEN 'o-a' THEN 'SP-000001' "
                 "WHEN 'o-c' THEN 'SP-000002' WHEN 'o-b' THEN 'SP-000004' ELSE 'SP-000003' END");
        // With this index in place, renumbering directly row by row would fail: o-c has to go from
        // 2 to 1 while o-a still holds 1. The numbers must be freed before they are given out
        // again.
        db->exec("CREATE UNIQUE INDEX idx_orders_order_number ON orders (order_number)");
    }
    upgrade(file, 46);
    auto db = open(file);
    EXPECT_EQ(rowsOf(*db, "SELECT id, order_number FROM orders ORDER BY order_number"),
              (std::vector<std::vector<std::string>> { { "o-c", "SP-000001" },
                                                       { "o-a", "SP-000002" },
                                                       { "o-b", "SP-000003" },
                                                       { "o-d", "SP-000004" } }));
}

// The third argument of upgrade() stops the chain early. The history must then end at 46, and
// nothing from step 47 on may appear.
TEST_F(UpgradeTest, TargetBelow47RunsOnlyTheStepsUpTo46)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 30);
    upgrade(file, 30, 46);
    auto db = open(file);
    std::vector<int> versions;
    for (const auto &row : rowsOf(*db, "SELECT version FROM app_migration_history ORDER BY id"))
        versions.push_back(std::stoi(row[0]));
    EXPECT_EQ(versions, stepsAbove(30, 46));
    // The print_jobs table arrives with the new print queue, so creating it for a target of 46
    // would mean the final schema ignores the target.
    EXPECT_EQ(valueOf(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'print_jobs'"), "0");
    // Triggers must be complete for the lower target too, not only after the full chain.
    EXPECT_THAT(DatabaseTriggers::missingOrChangedTriggers(*db), IsEmpty());
}

TEST_F(UpgradeTest, FromVersion61RunsOnlyTheLastSteps)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 61);
    // The store is filled on purpose although step 22 is long past. Its keys must neither be
    // reported as moved nor removed, which the two expectations on the keys check.
    fillLegacyPreferences(m_prefs);
    const LegacyUpgradeResult result = upgrade(file, 61);
    auto db = open(file);
    EXPECT_EQ(valueOf(*db, "SELECT group_concat(version) FROM app_migration_history"), "62,63");
    EXPECT_THAT(result.migratedPreferenceKeys, IsEmpty());
    EXPECT_TRUE(m_prefs.containsKey(QStringLiteral("admin_pin_code")));
    // The printer move belongs to files below 47, so the device table is there but stays empty.
    EXPECT_EQ(valueOf(*db, "SELECT COUNT(*) FROM printer_devices"), "0");
}

TEST_F(UpgradeTest, FromVersion62IndexesTheRefundsBySale)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 62);
    // The table name is part of the condition, so an index of this name on another table would not
    // count.
    const std::string indexCount
            = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = "
              "'idx_refunds_sale' AND tbl_name = 'refunds'";
    // Without this check the final count would prove nothing, since the fixture might already have
    // the index. The temporary connection closes at the end of the statement, before the upgrade.
    EXPECT_EQ(valueOf(*open(file), indexCount), "0");

    const LegacyUpgradeResult result = upgrade(file, 62);
    EXPECT_THAT(result.warnings, IsEmpty());
    auto db = open(file);
    EXPECT_EQ(valueOf(*db, "SELECT group_concat(version) FROM app_migration_history"), "63");
    EXPECT_EQ(valueOf(*db, indexCount), "1");
}

// Any failure that is not a tolerated one leaves the file byte for byte as it was, whether it
// strikes inside a step, in a step's history row, in the printer move or in the final schema;
// the preference store keeps every key, and once the cause is gone the same upgrade succeeds.
struct Injection
{
    // Used only in the failure message, to tell which part of the upgrade should have stopped.
    const char *where;
    // The starting version; it has to lie below the step the trigger is meant to hit, or the
    // trigger never fires.
    int version;
    // The middle part of a CREATE TRIGGER statement: time, event, table and an optional WHEN. The
    // test puts the name before it and the body after it.
    const char *trigger;
};

class InjectedFailure
    : public UpgradeTest
    , public ::testing::WithParamInterface<Injection>
{
};

TEST_P(InjectedFailure, LeavesTheFileByteIdentical)
{
    const Injection injection = GetParam();
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, injection.version, { .omitUnmigratedTables = injection.version <= 3 });
    fillLegacyPreferences(m_prefs);
    // The expected keys are read from the store itself after filling, so the check follows
    // whatever the helper puts in.
    const QStringList keys = m_prefs.keys();
    {
        auto db = open(file);
        // A trigger can only be created on a table that exists, and one case puts its trigger on
        // the history table. IF NOT EXISTS keeps the statement harmless for a file that already
        // has it.
        db->exec("CREATE TABLE IF NOT EXISTS app_migration_history (id INTEGER PRIMARY KEY "
                 "AUTOINCREMENT, version INTEGER NOT NULL, migrated_at TEXT NOT NULL, "
                 "status TEXT NOT NULL, error_message TEXT)");
        // RAISE(ABORT) makes the statement that fired the trigger fail with this text. The text
        // matches no tolerated error, so the upgrade has to stop instead of skipping the
        // statement.
        db->exec(std::string("CREATE TRIGGER injected_failure ") + injection.trigger
                 + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
    // Read only after the block has closed its connection, so the trigger and the history table
    // belong to the state that must come back.
    const QByteArray original = bytesOf(file);

    try {
        upgrade(file, injection.version);
        // This records a failure without leaving the test, so the file and the keys are still
        // compared below.
        ADD_FAILURE() << "the upgrade succeeded despite the failure in the " << injection.where;
    } catch (const std::exception &error) {
        EXPECT_THAT(error.what(), HasSubstr("injected failure"));
    }

    // EXPECT_TRUE on the comparison keeps a mismatch from printing the contents of both files.
    EXPECT_TRUE(bytesOf(file) == original);
    // A remaining write-ahead log could hold changes that equal bytes in the main file would not
    // reveal.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    EXPECT_EQ(m_prefs.keys(), keys);

    // The same starting version is passed again, which is right only because the failed run left
    // the file at that version.
    open(file)->exec("DROP TRIGGER injected_failure");
    upgrade(file, injection.version);
    auto db = open(file);
    EXPECT_EQ(valueOf(*db, "PRAGMA user_version"), "63");
    // The aborted attempt must leave no failed row behind, as its history rows were undone
    // together with its data.
    EXPECT_EQ(valueOf(*db, "SELECT COUNT(*) FROM app_migration_history WHERE status <> 'success'"),
              "0");
}

// The start versions differ, and they have to: the test names are built from them, and GoogleTest
// rejects duplicate names within a suite. In the second case the WHEN clause lets the history rows
// of steps 22 to 39 through, so finished steps have to be undone as well.
INSTANTIATE_TEST_SUITE_P(
        Everywhere,
        InjectedFailure,
        ::testing::Values(Injection { "step 39", 3, "BEFORE UPDATE ON sale_items" },
                          Injection {
                                  "history row of step 40",
                                  21,
                                  "BEFORE INSERT ON app_migration_history WHEN NEW.version = 40" },
                          Injection { "step 49", 45, "BEFORE UPDATE ON orders" },
                          Injection { "printer move", 46, "BEFORE UPDATE ON print_queue" },
                          Injection { "final schema", 61, "BEFORE INSERT ON warehouses" }),
        [](const auto &info) { return "Version" + std::to_string(info.param.version); });

// The upgrade's own savepoint undoes it even when no caller transaction is open.
TEST_F(UpgradeTest, FailureWithoutCallerTransactionLeavesTheFileAsItWas)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 45);
    // The trigger stops step 49, so the steps from 46 on have already done work that must be
    // undone. The connection is a temporary and closes before the bytes are read.
    open(file)->exec("CREATE TRIGGER injected_failure BEFORE UPDATE ON orders "
                     "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    const QByteArray original = bytesOf(file);
    {
        auto db = open(file);
        // onUpgrade() is called directly on a plain connection with no BEGIN before it. The
        // enclosing block then closes the connection before the file is read.
        EXPECT_THROW(DatabaseMigrations::onUpgrade(*db, 45, kLegacySchemaVersion, m_prefs),
                     SQLite::Exception);
    }
    EXPECT_TRUE(bytesOf(file) == original);
}

TEST_F(UpgradeTest, RunningItAgainChangesNothing)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 3);
    fillLegacyPreferences(m_prefs);
    upgrade(file, 3);
    TableRows first;
    SchemaSnapshot firstSchema;
    {
        auto db = open(file);
        first = dumpRows(*db);
        firstSchema = describeSchema(*db);
    }

    // As if the moved keys had not been removed; the audit list had already been taken over.
    fillLegacyPreferences(m_prefs);
    // One audit entry has no id and gets a generated one, so a second take-over could not match it
    // with the row already there.
    m_prefs.remove(QStringLiteral("korvane_audit_logs"));
    // Passing 3 again sends every step from 4 on over a file that is already current, so each has
    // to cope with its own result.
    upgrade(file, 3);
    auto db = open(file);
    // The comparison looks from its first argument to its second, so it is made both ways: first
    // for values the second run lost or changed, then for values it brought in. No exemptions are
    // given.
    EXPECT_THAT(changedValues(first, dumpRows(*db), {}), IsEmpty());
    EXPECT_THAT(changedValues(dumpRows(*db), first, {}), IsEmpty());
    EXPECT_THAT(unintendedDifferences(describeSchema(*db), firstSchema), IsEmpty());
}

// A tolerated "duplicate column" only skips its own statement: the other soft-delete columns of
// step 13 still come.
TEST_F(UpgradeTest, ToleratedErrorSkipsOnlyItsStatement)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 12);
    // Step 13 is the first to run on this file and finds one of its columns present. If the error
    // ended the whole step, the columns after it would be missing from the comparison with the
    // fresh file.
    open(file)->exec("ALTER TABLE products ADD COLUMN is_deleted INTEGER DEFAULT 0");
    writeFreshDatabase(path("fresh.db"));
    upgrade(file, 12);
    EXPECT_THAT(unintendedDifferences(describeSchema(*open(file)),
                                      describeSchema(*open(path("fresh.db")))),
                IsEmpty());
}

// Without the search column step 29 cannot fill it, yet step 30 still builds the ledger's
// unique indexes and statistics; the column itself is added with the rest of the schema.
TEST_F(UpgradeTest, StepsGoOnPastAMissingColumn)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 28);
    open(file)->exec("ALTER TABLE customers DROP COLUMN normalized_name");
    const LegacyUpgradeResult result = upgrade(file, 28);
    auto db = open(file);
    // The table sqlite_stat1 is created by ANALYZE, so the count of 3 stands for both unique
    // indexes plus the gathered statistics.
    EXPECT_EQ(valueOf(*db,
                      "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                      "('idx_ft_unique_sale', 'idx_ft_unique_cancellation', 'sqlite_stat1')"),
              "3");
    EXPECT_EQ(valueOf(*db,
                      "SELECT COUNT(*) FROM pragma_table_info('customers') "
                      "WHERE name = 'normalized_name'"),
              "1");
    // Two separate warnings are expected: one from the step that could not use the column, and one
    // from the later addition of that column.
    EXPECT_THAT(result.warnings.join('\n').toStdString(), HasSubstr("step 29: no such column"));
    EXPECT_THAT(result.warnings.join('\n').toStdString(), HasSubstr("customers.normalized_name"));
}

// Two ledger rows of kind "sale" for one sale would fail the unique index at every start. The
// rows stay, the index is left out and the duplicates are named.
TEST_F(UpgradeTest, DuplicateSaleReferencesDoNotBlockTheUpgrade)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 29);
    {
        auto db = open(file);
        // The insert below should store exactly the values given, without the database's own
        // triggers taking part.
        DatabaseTriggers::dropTriggers(*db);
        // The new row repeats the type and the reference of the sale entry for s-1. Version 29 is
        // chosen because step 30 is the one that builds the unique indexes.
        db->exec("INSERT INTO financial_transactions (id, type, customer_id, amount, paid_amount, "
                 "debt_amount, reference_id, created_at) "
                 "VALUES ('ft-1b', 'sale', 'c-1', 12.345, 0, 12.345, 's-1', 'x')");
    }
    const LegacyUpgradeResult result = upgrade(file, 29);
    auto db = open(file);
    // Only the sale index may be missing. The cancellation index is built independently and must
    // not be lost with it.
    EXPECT_EQ(valueOf(*db,
                      "SELECT group_concat(name) FROM sqlite_master "
                      "WHERE name LIKE 'idx_ft_unique_%'"),
              "idx_ft_unique_cancellation");
    EXPECT_EQ(
            valueOf(*db, "SELECT COUNT(*) FROM financial_transactions WHERE reference_id = 's-1'"),
            "2");
    EXPECT_THAT(result.warnings.join('\n').toStdString(),
                HasSubstr("idx_ft_unique_sale not created"));
    // The warning has to name the sale concerned, so that the duplicate rows can be found.
    EXPECT_THAT(result.warnings.join('\n').toStdString(), HasSubstr("s-1"));
}

// A column of the current schema that an old file lacks and no step adds comes with the schema.
TEST_F(UpgradeTest, AddsColumnsNoStepBrings)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 45);
    // The column is dropped from a file past step 45, and nothing in the remaining chain adds it
    // back. Only the final comparison with the current schema can notice the gap.
    open(file)->exec("ALTER TABLE customers DROP COLUMN address");
    writeFreshDatabase(path("fresh.db"));
    const LegacyUpgradeResult result = upgrade(file, 45);
    EXPECT_THAT(unintendedDifferences(describeSchema(*open(file)),
                                      describeSchema(*open(path("fresh.db")))),
                IsEmpty());
    // The added column is reported by table and name, so the repair does not pass silently.
    EXPECT_THAT(result.warnings.join('\n').toStdString(), HasSubstr("customers.address"));
}

// The rebuild of step 62 keeps a column the current form does not know, with its values.
TEST_F(UpgradeTest, TableRebuildKeepsUnknownColumns)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 61);
    {
        auto db = open(file);
        // Stands for a column that the current definition of the table does not list. A rebuild
        // that copied only the listed columns would drop it together with its values.
        db->exec("ALTER TABLE sales ADD COLUMN legacy_note TEXT");
        db->exec("UPDATE sales SET legacy_note = 'kasa 2' WHERE id = 's-1'");
    }
    const LegacyUpgradeResult result = upgrade(file, 61);
    auto db = open(file);
    EXPECT_EQ(valueOf(*db, "SELECT legacy_note FROM sales WHERE id = 's-1'"), "kasa 2");
    // Proves that the rebuild took place: customer_id may be null only in the new form. Without
    // this check the note would also survive if the table had simply been left alone. The column
    // name is quoted because NOTNULL is an SQLite keyword.
    EXPECT_EQ(valueOf(*db,
                      "SELECT \"notnull\" FROM pragma_table_info('sales') "
                      "WHERE name = 'customer_id'"),
              "0");
    EXPECT_THAT(result.warnings.join('\n').toStdString(), HasSubstr("sales.legacy_note"));
}

TEST_F(UpgradeTest, RefusesToRunWithForeignKeysEnforced)
{
    const QString file = path("korvane_pos.db");
    writeLegacyFixture(file, 50);
    const QByteArray original = bytesOf(file);
    {
        auto db = open(file);
        // The setting belongs to the connection and has no effect inside a transaction, so it is
        // made before the upgrade begins. With enforcement on, dropping a parent table during a
        // rebuild performs an implicit delete that can fail or reach into child rows.
        db->exec("PRAGMA foreign_keys = ON");
        // A StateError, not an SQLite exception, shows that the upgrade checks its precondition
        // itself and does not run into a database error halfway.
        EXPECT_THROW(DatabaseMigrations::onUpgrade(*db, 50, kLegacySchemaVersion, m_prefs),
                     StateError);
    }
    EXPECT_TRUE(bytesOf(file) == original);
}

TEST(DatabaseMigrations, ToleratesOnlyWhatIsAlreadyThereOrMissing)
{
    // Errors are told apart by their message text, and the mixed-case entry requires the match to
    // ignore case. A broken unique rule or a locked database must stop the upgrade. The last entry
    // backs the failure tests above, which depend on their injected text not being tolerated.
    const std::pair<const char *, bool> cases[] = {
        { "duplicate column name: image_url", true },
        { "table sms_logs already exists", true },
        { "no such table: order_items", true },
        { "No Such Column: normalized_name", true },
        { "UNIQUE constraint failed: financial_transactions.reference_id", false },
        { "database is locked", false },
        { "injected failure", false },
    };
    for (const auto &[message, tolerated] : cases)
        EXPECT_EQ(DatabaseMigrations::isToleratedError(message), tolerated) << message;
}

} // namespace
} // namespace korvane::test
