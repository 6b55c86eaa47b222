// The pieces of the upgrade that move data, each on a database of the current schema: the shop
// options and audit list from the preference store, the old printer settings, and the merge of
// ready-catalogue twins.

#include "fixtures/legacy_fixture.h"

#include "infrastructure/database/migrations/legacy_printing_migration.h"
#include "infrastructure/database/migrations/ready_catalog_product_merge.h"
#include "infrastructure/database/migrations/shared_prefs_migration.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/VariadicBind.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using ::testing::IsEmpty;
using Rows = std::vector<std::vector<std::string>>;

// Each test gets its own database file, built with createAll and holding no settings row. A test
// that needs one calls insertSettings first, and the tests named for a missing row depend on that
// call being left out.
class CurrentSchemaTest : public ::testing::Test
{
protected:
    // The clock is fixed before the schema is created, at 12:00 local time on 10 January 2026, so
    // a stamp taken from it can be compared as exact text.
    CurrentSchemaTest()
        : m_clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 10), QTime(12, 0))))
        , m_scopedClock(m_clock)
        , m_db(m_dir.filePath("korvane_pos.db").toStdString(),
               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
        DatabaseSchema::createAll(m_db);
    }

    // Binds the arguments to the ? marks in the order they are passed, starting at the first mark.
    // With no arguments the statement runs as it stands, as the DELETE calls further down do.
    template<typename... Args>
    void exec(const std::string &sql, const Args &...args)
    {
        SQLite::Statement statement(m_db, sql);
        SQLite::bind(statement, args...);
        statement.exec();
    }

    // Names just the columns a test may care about and leaves the options to their column
    // defaults. That is how a test can tell a migrated option from an untouched one.
    void insertSettings(const std::string &printerName = "", const std::string &printerIp = "")
    {
        exec("INSERT INTO settings (business_name, business_phone, business_address, printer_name, "
             "printer_ip, created_at) VALUES ('Dükkan', '', '', ?, ?, 'x')",
             printerName,
             printerIp);
    }

    // The order of these members matters. m_dir has to exist before m_db opens a file in it, and
    // m_clock before m_scopedClock takes it. Destruction runs the other way, so the database is
    // closed before its directory object goes.
    TempDir m_dir;
    std::shared_ptr<ManualClock> m_clock;
    ScopedClock m_scopedClock;
    SQLite::Database m_db;
    InMemoryPreferences m_prefs;
};

// The expected rows in the tests list their values in this column order, so adding or moving a
// column here means changing each of them.
const char *kOptionColumns = "SELECT sound_notification_enabled, sms_auto_debt_reminder_enabled, "
                             "sms_auto_debt_reminder_days, sms_auto_debt_reminder_min_amount, "
                             "label_printer_enabled, label_printer_ip, label_printer_port, "
                             "label_printer_copies, admin_pin_code FROM settings";

using SharedPrefsMigrationTest = CurrentSchemaTest;

// An empty label_printer_ip shows that the row really was written: where the migration leaves the
// row alone, the same column reads <null>.
TEST_F(SharedPrefsMigrationTest, AbsentKeysGiveTheDefaults)
{
    insertSettings();
    const QStringList moved = SharedPrefsMigration::migrateSharedPrefsToSqlite(m_db, m_prefs);
    EXPECT_EQ(rowsOf(m_db, kOptionColumns),
              (Rows { { "0", "0", "15", "100.0", "0", "", "9100", "1", "<null>" } }));
    // One key is handed back for each of the nine columns in kOptionColumns, although the store
    // held none of them.
    EXPECT_EQ(moved.size(), 9);
    EXPECT_EQ(valueOf(m_db, "SELECT COUNT(*) FROM audit_logs"), "0");
}

TEST_F(SharedPrefsMigrationTest, PortTextThatIsNoNumberGives9100)
{
    insertSettings();
    // Both rounds use the same settings row and the same store. The second one therefore has to
    // replace the 9101 of the first with 9100, which shows that the fallback is written and is not
    // just the column default left in place.
    for (const auto &[text, port] : { std::pair { "9101", "9101" }, std::pair { "abc", "9100" } }) {
        m_prefs.setString(QStringLiteral("label_printer_port"), QString::fromUtf8(text));
        SharedPrefsMigration::migrateSharedPrefsToSqlite(m_db, m_prefs);
        EXPECT_EQ(valueOf(m_db, "SELECT label_printer_port FROM settings"), port) << text;
    }
}

// A value of another type ends the migration before anything is written, and nothing is handed
// back for removal: the store keeps what could not be read.
TEST_F(SharedPrefsMigrationTest, ValueOfAnotherTypeStopsItWithoutLoss)
{
    insertSettings();
    fillLegacyPreferences(m_prefs);
    // Replaces the integer 2 from fillLegacyPreferences with the text "2". The other keys stay
    // readable, so the unchanged row below proves that not even the good values were written.
    m_prefs.setString(QStringLiteral("label_printer_copies"), QStringLiteral("2"));
    const QStringList moved = SharedPrefsMigration::migrateSharedPrefsToSqlite(m_db, m_prefs);
    EXPECT_THAT(moved, IsEmpty());
    EXPECT_EQ(rowsOf(m_db, kOptionColumns),
              (Rows { { "0", "0", "15", "100.0", "0", "<null>", "9100", "1", "<null>" } }));
}

// Without a settings row the options have nowhere to go, so their keys are kept; the audit
// entries still move.
TEST_F(SharedPrefsMigrationTest, WithoutSettingsRowTheOptionsStayInTheStore)
{
    fillLegacyPreferences(m_prefs);
    const QStringList moved = SharedPrefsMigration::migrateSharedPrefsToSqlite(m_db, m_prefs);
    EXPECT_EQ(moved, QStringList { QStringLiteral("korvane_audit_logs") });
    // The store lists three entries. The one that is not JSON gives no row, while the one without
    // an id still gets one, which makes two.
    EXPECT_EQ(valueOf(m_db, "SELECT COUNT(*) FROM audit_logs"), "2");
    EXPECT_EQ(valueOf(m_db, "SELECT COUNT(*) FROM settings"), "0");
}

TEST_F(SharedPrefsMigrationTest, AnAuditEntryAlreadyPresentIsPassedOver)
{
    // Takes the id pa-1 before the migration runs, with the action login where the stored entry
    // says price_change. Reading login afterwards shows that the existing row was not overwritten.
    exec("INSERT INTO audit_logs (id, user_id, user_name, action, details, created_at) "
         "VALUES ('pa-1', 'u-1', 'Ayşe', 'login', '{}', 'x')");
    fillLegacyPreferences(m_prefs);
    SharedPrefsMigration::migrateSharedPrefsToSqlite(m_db, m_prefs);
    EXPECT_EQ(valueOf(m_db, "SELECT action FROM audit_logs WHERE id = 'pa-1'"), "login");
    // The two rows are the one inserted above and the stored entry that has no id.
    EXPECT_EQ(valueOf(m_db, "SELECT COUNT(*) FROM audit_logs"), "2");
}

using LegacyPrintingMigrationTest = CurrentSchemaTest;

// A printer name gives a receipt device, the label flag gives a label device, and a settings row
// with neither gives none. The label device serves two kinds of route, the receipt device one.
TEST_F(LegacyPrintingMigrationTest, PrintersOnlyWhereTheSettingsNameOne)
{
    struct Case
    {
        std::string name;
        std::string ip;
        int labelEnabled;
        Rows devices;
        std::string routes;
    };
    const Case cases[] = {
        { "", "", 0, {}, "" },
        { "EPSON TM",
          "",
          0,
          { { "receipt-printer-primary", "EPSON TM", "windowsSpooler" } },
          "receipt" },
        { "",
          "",
          1,
          { { "label-printer-primary", "Etiket Yazıcısı", "windowsSpooler" } },
          "orderLabel,productLabel" },
    };
    for (const Case &c : cases) {
        // The cases share one database, so the rows of the previous case are cleared first.
        // Otherwise its devices and routes would be counted again.
        exec("DELETE FROM settings");
        exec("DELETE FROM printer_routes");
        exec("DELETE FROM printer_devices");
        insertSettings(c.name, c.ip);
        exec("UPDATE settings SET label_printer_enabled = ?", c.labelEnabled);
        LegacyPrintingMigration::migratePrintingDevicesAndRoutes(m_db);
        EXPECT_EQ(rowsOf(m_db, "SELECT id, name, transport FROM printer_devices ORDER BY id"),
                  c.devices)
                << c.name;
        // The inner query sorts the kinds before they are joined, which gives
        // "orderLabel,productLabel" in a fixed order. ifnull turns the NULL that group_concat
        // returns for no rows into an empty text.
        EXPECT_EQ(valueOf(m_db,
                          "SELECT ifnull(group_concat(kind), '') FROM "
                          "(SELECT kind FROM printer_routes ORDER BY kind)"),
                  c.routes);
    }
}

TEST_F(LegacyPrintingMigrationTest, RunningTheMoveTwiceAddsNothing)
{
    insertSettings("", "192.168.1.50");
    exec("INSERT INTO print_queue (id, title, receipt_json, created_at, status) "
         "VALUES ('pq-1', 'Fiş', '{}', 'x', 'pending')");
    LegacyPrintingMigration::migratePrintingDevicesAndRoutes(m_db);
    const std::string counts = "SELECT (SELECT COUNT(*) FROM printer_devices), "
                               "(SELECT COUNT(*) FROM printer_routes), "
                               "(SELECT COUNT(*) FROM print_jobs), "
                               "(SELECT COUNT(*) FROM print_design_profiles)";
    const Rows first = rowsOf(m_db, counts);
    // The printer address gives one device and one route, and the waiting queue row gives one job.
    // Checking the numbers first keeps the second comparison from passing on a move that did
    // nothing at all.
    EXPECT_EQ(first, (Rows { { "1", "1", "1", "3" } }));
    LegacyPrintingMigration::migratePrintingDevicesAndRoutes(m_db);
    EXPECT_EQ(rowsOf(m_db, counts), first);
}

TEST_F(LegacyPrintingMigrationTest, WithoutSettingsRowNothingMoves)
{
    exec("INSERT INTO print_queue (id, title, receipt_json, created_at, status) "
         "VALUES ('pq-1', 'Fiş', '{}', 'x', 'pending')");
    LegacyPrintingMigration::migratePrintingDevicesAndRoutes(m_db);
    EXPECT_EQ(valueOf(m_db, "SELECT COUNT(*) FROM print_jobs"), "0");
    // The queue row has to stay pending: with no job made for it, any other status would lose the
    // print.
    EXPECT_EQ(valueOf(m_db, "SELECT status FROM print_queue"), "pending");
}

// Needs no database, since printingDeviceRow builds its row from the arguments alone. The word
// serial becomes tcp, and windows becomes windowsSpooler.
TEST(LegacyPrintingDeviceRow, MapsTheOldTransportWords)
{
    const std::pair<const char *, const char *> cases[] = {
        { "embedded", "embedded" }, { "windows", "windowsSpooler" },
        { "usb", "usb" },           { "bluetooth", "bluetooth" },
        { "serial", "tcp" },        { "tcp", "tcp" },
    };
    for (const auto &[legacy, transport] : cases) {
        const Json row = LegacyPrintingMigration::printingDeviceRow(
                Json::object(), legacy, "p", false, "Yazıcı", "now");
        EXPECT_EQ(row["transport"], transport) << legacy;
    }
    Json config = Json::object();
    config["autoCut"] = true;
    config["paperWidth"] = 80;
    const Json receipt
            = LegacyPrintingMigration::printingDeviceRow(config, "tcp", "p", false, "Y", "now");
    // The capabilities are compared as text, so the order of the keys counts as well. autoCut
    // becomes cutter, paperWidth becomes paperWidthMm, and cashDrawer is false because the config
    // does not mention it.
    EXPECT_EQ(receipt["capabilities_json"],
              R"({"paperWidthMm":80,"raster":true,"cutter":true,"cashDrawer":false})");
    EXPECT_EQ(receipt["language"], "escPos");
}

// A pair is an alias row and a canonical row whose id is the alias id with a 0 in front, such as
// 1000001 and 01000001.
class ReadyCatalogMergeTest : public CurrentSchemaTest
{
protected:
    void product(const std::string &id,
                 const std::string &name,
                 double price,
                 int quantity,
                 const std::string &updated,
                 int active = 1,
                 int deleted = 0)
    {
        exec("INSERT INTO products (id, name, price, quantity, is_active, is_deleted, created_at, "
             "updated_at) VALUES (?, ?, ?, ?, ?, ?, 'c', ?)",
             id,
             name,
             price,
             quantity,
             active,
             deleted,
             updated);
    }

    // Gives "1" or "0" as text, or "<no row>" when the id is absent, so a row that was deleted
    // outright is not mistaken for a retired one.
    std::string retired(const std::string &alias)
    {
        return valueOf(m_db, "SELECT is_deleted FROM products WHERE id = '" + alias + "'");
    }
};

TEST_F(ReadyCatalogMergeTest, PairsOnlyTrueTwins)
{
    struct Case
    {
        const char *alias;
        const char *aliasName;
        double aliasPrice;
        const char *canonicalName;
        double canonicalPrice;
        int aliasActive;
        int canonicalDeleted;
        bool paired;
    };
    // Each row that must not pair differs from a true twin in one respect: letter case outside
    // ASCII, a price 0.02 apart, an id with a letter in it, an inactive alias, or a deleted
    // canonical row. The first row shows what is tolerated: outer blanks, ASCII case and a price
    // 0.01 apart.
    const Case cases[] = {
        { "1000001", " Cola ", 10.00, "cola", 10.01, 1, 0, true },
        { "1000002", "ÇAY", 10.00, "çAY", 10.00, 1, 0, false }, // SQLite folds ASCII only
        { "1000003", "Su", 10.00, "Su", 10.02, 1, 0, false },
        { "100000A", "Süt", 5.00, "Süt", 5.00, 1, 0, false },
        { "1000004", "Un", 5.00, "Un", 5.00, 0, 0, false },
        { "1000005", "Tuz", 5.00, "Tuz", 5.00, 1, 1, false },
    };
    for (const Case &c : cases) {
        product(c.alias, c.aliasName, c.aliasPrice, 1, "u", c.aliasActive);
        product(std::string("0") + c.alias,
                c.canonicalName,
                c.canonicalPrice,
                1,
                "u",
                1,
                c.canonicalDeleted);
    }
    ReadyCatalogProductMerge::mergeLegacyReadyCatalogProducts(m_db);
    for (const Case &c : cases) {
        // product() leaves deleted_by unset, so a value there can only have come from the merge.
        EXPECT_EQ(valueOf(m_db,
                          std::string("SELECT deleted_by IS NOT NULL FROM products WHERE id = '")
                                  + c.alias + "'"),
                  c.paired ? "1" : "0")
                << c.alias;
    }
}

TEST_F(ReadyCatalogMergeTest, OnEqualTimesTheCanonicalRowKeepsItsData)
{
    product("2000001", "Kola", 10.0, 9, "2024-01-01T00:00:00.000");
    product("02000001", "kola", 10.0, 2, "2024-01-01T00:00:00.000");
    ReadyCatalogProductMerge::mergeLegacyReadyCatalogProducts(m_db);
    // The quantity stays 2, so the alias's 9 is neither taken over nor added. The new updated_at
    // is the fixed clock in UTC: 12:00 local time reads 09:00 where the local zone is three hours
    // ahead.
    EXPECT_EQ(rowsOf(m_db,
                     "SELECT name, quantity, image_url, is_synced, updated_at FROM products "
                     "WHERE id = '02000001'"),
              (Rows { { "kola", "2", "<null>", "0", "2026-01-10T09:00:00.000Z" } }));
    EXPECT_EQ(retired("2000001"), "1");

    // A second run finds no pair and changes nothing.
    const TableRows before = dumpRows(m_db);
    ReadyCatalogProductMerge::mergeLegacyReadyCatalogProducts(m_db);
    // The empty list allows no rewritten value, so any changed or lost value of an earlier row
    // would be reported here.
    EXPECT_THAT(changedValues(before, dumpRows(m_db), {}), IsEmpty());
}

} // namespace
} // namespace korvane::test
