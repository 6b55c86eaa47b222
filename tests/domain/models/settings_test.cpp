/*
 * Pins the rules for reading, changing and writing the settings record. Rows go through fromMap,
 * which handles missing, null, older and wrongly typed columns, and come out through toMap, whose
 * column order is fixed. The record's own defaults and the values read for missing columns are two
 * separate sets, and several tests depend on the difference. copyWith changes only the fields it
 * is given, with special values for clearing the admin pin and the monthly limit. The tests run
 * with a fixed clock, because the creation time falls back to the current time.
 */
#include "domain/models/settings.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Each test gets a fresh clock, so a change to it in one test cannot reach another.
class SettingsTest : public ::testing::Test
{
protected:
    // The same time stands as created_at in kEmptyRowMap; the two have to change together.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    // Needs `clock` to exist already, so it has to stay below it.
    ScopedClock scope { clock };
};

// Every column of a row that holds none of them, in the order toMap writes them.
constexpr const char *kEmptyRowMap = R"({
    "business_name":"Korvane OS",
    "business_phone":"",
    "business_address":"",
    "business_tax_id":null,
    "business_logo":null,
    "owner_name":"",
    "business_email":null,
    "business_city":"",
    "business_district":"",
    "business_type":"",
    "currency":"₺",
    "printer_name":null,
    "printer_ip":null,
    "printer_port":9100,
    "paper_width":80,
    "print_receipt":0,
    "print_qr_code":0,
    "print_product_details":0,
    "print_barcode":0,
    "print_copies":1,
    "print_logo":1,
    "print_customer_balance":1,
    "receipt_font":"a",
    "receipt_text_size":"normal",
    "receipt_item_layout":"auto",
    "receipt_footer_text":"Bizi tercih ettiğiniz için teşekkür ederiz!",
    "receipt_feed_lines":2,
    "auto_cut_receipt":1,
    "open_cash_drawer":1,
    "vat_categories":"[]",
    "sms_enabled":0,
    "sms_provider":null,
    "sms_api_key":null,
    "sms_template":null,
    "qr_enabled":0,
    "qr_format":"type|id|timestamp|customerId|amount|hash",
    "debug_mode":0,
    "created_at":"2026-01-01T12:00:00.000",
    "updated_at":null,
    "sound_notification_enabled":0,
    "sms_auto_debt_reminder_enabled":0,
    "sms_auto_debt_reminder_days":15,
    "sms_auto_debt_reminder_min_amount":100.0,
    "auto_debt_reminder_channel":"both",
    "auto_debt_reminder_repeat_days":7,
    "auto_debt_reminder_last_run":null,
    "label_printer_enabled":0,
    "label_printer_name":null,
    "label_printer_ip":null,
    "label_printer_port":9100,
    "label_printer_copies":1,
    "label_printer_language":"tspl",
    "label_width_mm":50,
    "label_height_mm":30,
    "label_gap_mm":2,
    "label_auto_detect_gap":0,
    "label_dpi":203,
    "label_show_brand":1,
    "label_show_business_name":1,
    "label_show_barcode":1,
    "label_show_price":1,
    "label_show_vat":1,
    "label_font_size":"Orta",
    "label_order_show_business_name":1,
    "label_order_show_customer_name":1,
    "label_order_show_order_no":1,
    "label_order_show_date":1,
    "label_order_show_total_amount":1,
    "label_order_show_items_count":1,
    "label_order_font_size":"Orta",
    "active_receipt_printer_id":"receipt-printer-primary",
    "active_label_printer_id":"label-printer-primary",
    "admin_pin_code":null,
    "sms_sim_subscription_id":null,
    "sms_sim_slot_index":null,
    "sms_monthly_limit":null,
    "sms_sent_this_month":0,
    "sms_limit_reset_month":null
})";

// Shows that missing columns do not simply take the record defaults: print_receipt reads 0
// although a new record has it on. Label flags also look at the stored receipt column and not at
// the flag read from it: with print_barcode missing, that flag is 0 while label_show_barcode is 1.
TEST_F(SettingsTest, EmptyRowReadsTheAbsentValuesAndWritesEveryColumnInOrder)
{
    // An explicit empty object, since a Json made without arguments is null and not a row without
    // columns.
    const Json written = Settings::fromMap(Json::object()).toMap();
    const Json expected = Json::parse(kEmptyRowMap);
    // A new column changes this count and needs an entry in kEmptyRowMap at the position where
    // toMap writes it.
    EXPECT_EQ(written.size(), 78u);
    // The dumped text is compared because Json's == takes 100 and 100.0 as equal. The text also
    // tells integers from reals.
    EXPECT_EQ(written.dump(), expected.dump());
}

// Every field set away from its default, through copyWith.
Settings everyFieldChanged()
{
    // Text fields other than the pin hold their own column name, so a value that lands in the
    // wrong column is easy to spot. A field added to Settings with a column needs a non-default
    // value here, or the copyWith test reports it as not replaced. Designated initialisers must
    // follow the order in which the members are declared.
    return Settings(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"))
            .copyWith({
                    .id = 7,
                    .businessName = QStringLiteral("business_name"),
                    .businessPhone = QStringLiteral("business_phone"),
                    .businessAddress = QStringLiteral("business_address"),
                    .businessTaxId = QStringLiteral("business_tax_id"),
                    .businessLogo = QStringLiteral("business_logo"),
                    .ownerName = QStringLiteral("owner_name"),
                    .businessEmail = QStringLiteral("business_email"),
                    .businessCity = QStringLiteral("business_city"),
                    .businessDistrict = QStringLiteral("business_district"),
                    .businessType = QStringLiteral("business_type"),
                    .currency = QStringLiteral("currency"),
                    .printerName = QStringLiteral("printer_name"),
                    .printerIp = QStringLiteral("printer_ip"),
                    .printerPort = 9101,
                    .paperWidth = 81,
                    .printReceipt = false,
                    .printQRCode = false,
                    .printProductDetails = false,
                    .printBarcode = false,
                    .printCopies = 2,
                    .printLogo = false,
                    .printCustomerBalance = false,
                    .receiptFont = QStringLiteral("receipt_font"),
                    .receiptTextSize = QStringLiteral("receipt_text_size"),
                    .receiptItemLayout = QStringLiteral("receipt_item_layout"),
                    .receiptFooterText = QStringLiteral("receipt_footer_text"),
                    .receiptFeedLines = 3,
                    .autoCutReceipt = false,
                    .openCashDrawer = false,
                    .vatCategories = QStringLiteral("vat_categories"),
                    .smsEnabled = true,
                    .smsProvider = QStringLiteral("sms_provider"),
                    .smsApiKey = QStringLiteral("sms_api_key"),
                    .smsTemplate = QStringLiteral("sms_template"),
                    .qrEnabled = false,
                    .qrFormat = QStringLiteral("qr_format"),
                    .debugMode = true,
                    .createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89)),
                    .updatedAt = QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3, 4), Qt::UTC),
                    .soundNotificationEnabled = true,
                    .smsAutoDebtReminderEnabled = true,
                    .smsAutoDebtReminderDays = 16,
                    .smsAutoDebtReminderMinAmount = 250.5,
                    .autoDebtReminderChannel = QStringLiteral("auto_debt_reminder_channel"),
                    .autoDebtReminderRepeatDays = 8,
                    .autoDebtReminderLastRun = QDateTime(QDate(2025, 3, 6), QTime(23, 59, 59, 999)),
                    .labelPrinterEnabled = true,
                    .labelPrinterName = QStringLiteral("label_printer_name"),
                    .labelPrinterIp = QStringLiteral("label_printer_ip"),
                    .labelPrinterPort = 9101,
                    .labelPrinterCopies = 2,
                    .labelPrinterLanguage = QStringLiteral("label_printer_language"),
                    .labelWidthMm = 51,
                    .labelHeightMm = 31,
                    .labelGapMm = 3,
                    .labelAutoDetectGap = true,
                    .labelDpi = 204,
                    .labelShowBrand = false,
                    .labelShowBusinessName = false,
                    .labelShowBarcode = false,
                    .labelShowPrice = false,
                    .labelShowVat = false,
                    .labelFontSize = QStringLiteral("label_font_size"),
                    .labelOrderShowBusinessName = false,
                    .labelOrderShowCustomerName = false,
                    .labelOrderShowOrderNo = false,
                    .labelOrderShowDate = false,
                    .labelOrderShowTotalAmount = false,
                    .labelOrderShowItemsCount = false,
                    .labelOrderFontSize = QStringLiteral("label_order_font_size"),
                    .activeReceiptPrinterId = QStringLiteral("active_receipt_printer_id"),
                    .activeLabelPrinterId = QStringLiteral("active_label_printer_id"),
                    .adminPinCode = std::optional<QString>(QStringLiteral("pin-digest")),
                    .smsSimSubscriptionId = 74,
                    .smsSimSlotIndex = 75,
                    .smsMonthlyLimit = 76,
                    .smsSentThisMonth = 1,
                    .smsLimitResetMonth = 78,
            });
}

// Writes a default and a fully changed record and walks both rows side by side. A column with the
// same value in both means that copyWith dropped the change or toMap wrote something else. The
// changed row is then read back to cover fromMap.
TEST_F(SettingsTest, CopyWithReplacesEveryGivenFieldAndRowsRoundTrip)
{
    const Settings defaults(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    const Settings changed = everyFieldChanged();
    // Checked on the record because the row comparison below cannot see the id.
    EXPECT_EQ(changed.id, 7);

    const Json before = defaults.toMap();
    const Json after = changed.toMap();
    // Stops the test on a mismatch, since the loop moves `b` along without checking for the end.
    ASSERT_EQ(before.size(), after.size());
    auto b = before.items().begin();
    for (const auto &[key, value] : after.items()) {
        // Equal keys at each step show that the column order does not depend on the values.
        EXPECT_EQ(key, b.key());
        EXPECT_NE(value, b.value()) << key << " was not replaced by copyWith";
        ++b;
    }
    // The 89 milliseconds are padded to .089. This time is local and has no suffix, while
    // updated_at is UTC and ends in Z.
    EXPECT_EQ(after["created_at"], "2025-03-04T05:06:07.089");
    EXPECT_EQ(after["updated_at"], "2025-03-05T01:02:03.004Z");
    EXPECT_EQ(after["sms_auto_debt_reminder_min_amount"].dump(), "250.5");

    Settings reread = Settings::fromMap(after);
    EXPECT_EQ(reread.id, std::nullopt); // toMap leaves the row id out
    // Put back by hand so that the two records can be compared as a whole.
    reread.id = changed.id;
    EXPECT_EQ(reread, changed);
    EXPECT_EQ(reread.toMap(), after);
    // A default record survives the trip although some fallbacks differ from its defaults:
    // print_receipt is written as 1, so the rule for a missing column does not apply.
    EXPECT_EQ(Settings::fromMap(defaults.toMap()).toMap(), before);
}

// For the pin, a change can be left out, which keeps it, be clearAdminPin(), which removes it, or
// hold a text, which replaces it. The monthly limit follows the same pattern with
// noSmsMonthlyLimit().
TEST_F(SettingsTest, CopyWithAdminPinHasThreeStates)
{
    const Settings withPin = everyFieldChanged();
    // The checks for keeping and clearing mean nothing unless a pin is there to begin with.
    ASSERT_EQ(withPin.adminPinCode, QStringLiteral("pin-digest"));

    // Changing an unrelated field must not touch the pin.
    EXPECT_EQ(withPin.copyWith({ .printerPort = 9200 }).adminPinCode, QStringLiteral("pin-digest"));
    // Clearing needs a value of its own, because leaving the field out already means keep.
    EXPECT_EQ(withPin.copyWith({ .adminPinCode = Settings::clearAdminPin() }).adminPinCode,
              std::nullopt);
    EXPECT_EQ(withPin.copyWith({ .adminPinCode = std::optional<QString>(QStringLiteral("new")) })
                      .adminPinCode,
              QStringLiteral("new"));
    // The limit starts at 76 from everyFieldChanged: it is kept here, then replaced by 250, then
    // removed.
    EXPECT_EQ(withPin.copyWith({ .printerPort = 9200 }).smsMonthlyLimit, 76);
    EXPECT_EQ(withPin.copyWith({ .smsMonthlyLimit = 250 }).smsMonthlyLimit, 250);
    EXPECT_EQ(withPin.copyWith({ .smsMonthlyLimit = Settings::noSmsMonthlyLimit() })
                      .smsMonthlyLimit,
              std::nullopt);
    // Other nullable fields cannot be cleared: an unset change keeps them.
    EXPECT_EQ(withPin.copyWith({ .printerName = std::nullopt }).printerName,
              QStringLiteral("printer_name"));
}

// Each identity column falls back by itself when it is missing or null. An empty text counts as
// stored and wins, so a name cleared on purpose does not bring the older one back.
TEST_F(SettingsTest, IdentityFallsBackToTheOlderColumns)
{
    // In the third row both new columns are empty: the name stays "" despite the older "Eski Ad",
    // and the tax id is a filled optional holding "". Only the last row, with neither name column,
    // gets the built-in name.
    const struct
    {
        const char *row;
        const char *name;
        const char *taxId; // nullptr: none
    } cases[] = {
        { R"({"company_name":"Eski Ad","company_tax_number":"123"})", "Eski Ad", "123" },
        { R"({"business_name":null,"company_name":"Eski Ad"})", "Eski Ad", nullptr },
        { R"({"business_name":"","company_name":"Eski Ad","business_tax_id":""})", "", "" },
        { R"({"business_name":"Yeni","company_name":"Eski"})", "Yeni", nullptr },
        { R"({})", "Korvane OS", nullptr },
    };
    for (const auto &c : cases) {
        const Settings s = Settings::fromMap(Json::parse(c.row));
        EXPECT_EQ(s.businessName, QString::fromUtf8(c.name)) << c.row;
        // The null pointer becomes std::nullopt, which keeps no tax id apart from an empty one.
        EXPECT_EQ(s.businessTaxId,
                  c.taxId ? std::optional<QString>(QString::fromUtf8(c.taxId)) : std::nullopt)
                << c.row;
    }
    // Phone and address have older columns too, and are read from them even when the row has no
    // name at all.
    const Settings s = Settings::fromMap(
            Json::parse(R"({"company_phone":"0555","company_address":"Çarşı 1"})"));
    EXPECT_EQ(s.businessPhone, QStringLiteral("0555"));
    EXPECT_EQ(s.businessAddress, QStringLiteral("Çarşı 1"));
}

// Flags are stored as numbers, and 1 is the only one that means on. What differs between the flags
// is the reading of a missing or null column: off, on, or whatever the matching receipt column
// says.
TEST_F(SettingsTest, FlagsFollowTheirReadingRule)
{
    const struct
    {
        const char *row;
        // A pointer to member lets one table cover different flags; the loop applies it to the
        // record read from each row.
        bool Settings::*flag;
        bool expected;
    } cases[] = {
        // Set only by 1: a missing column reads off although the record default is on.
        { R"({})", &Settings::printReceipt, false },
        { R"({"print_receipt":null})", &Settings::printReceipt, false },
        { R"({"print_receipt":1})", &Settings::printReceipt, true },
        { R"({"print_receipt":2})", &Settings::printReceipt, false },
        // On unless stored as something other than 1.
        { R"({})", &Settings::printLogo, true },
        { R"({"print_logo":null})", &Settings::printLogo, true },
        { R"({"print_logo":0})", &Settings::printLogo, false },
        { R"({"print_logo":2})", &Settings::printLogo, false },
        { R"({"label_order_show_date":0})", &Settings::labelOrderShowDate, false },
        // Label flags fall back to their receipt flag, then on.
        { R"({"print_product_details":0})", &Settings::labelShowPrice, false },
        { R"({})", &Settings::labelShowPrice, true },
        { R"({"label_show_price":1,"print_product_details":0})", &Settings::labelShowPrice, true },
        { R"({"label_show_price":0,"print_product_details":1})", &Settings::labelShowPrice, false },
        { R"({"label_show_price":null,"print_product_details":1})",
          &Settings::labelShowPrice,
          true },
        { R"({"print_logo":0})", &Settings::labelShowBusinessName, false },
        { R"({"print_barcode":1})", &Settings::labelShowBarcode, true },
        { R"({"print_barcode":0,"label_show_barcode":1})", &Settings::labelShowBarcode, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Settings::fromMap(Json::parse(c.row)).*c.flag, c.expected) << c.row;
}

TEST_F(SettingsTest, ValuesOfTheWrongKindFail)
{
    // Takes a different kind of column each time: integer, flag, text, nullable integer, real,
    // time and id. Nothing is converted, so "9100" is not read as a port and 1.5 is not cut to a
    // whole number.
    const char *typeErrors[] = {
        R"({"printer_port":"9100"})",
        R"({"print_receipt":"1"})",
        R"({"business_name":5})",
        R"({"sms_monthly_limit":1.5})",
        R"({"sms_auto_debt_reminder_min_amount":"100"})",
        R"({"created_at":1735689600000})",
        R"({"id":"1"})",
    };
    for (const char *row : typeErrors)
        EXPECT_THROW(Settings::fromMap(Json::parse(row)), TypeError) << row;
    // The row itself must be an object; an array fails as a whole before any column matters.
    EXPECT_THROW(Settings::fromMap(Json::array()), TypeError);

    // Text is the right kind for a time, so one that cannot be read is a FormatError and not a
    // TypeError.
    EXPECT_THROW(Settings::fromMap(Json::parse(R"({"created_at":"dün"})")), FormatError);
    // Well formed, but February has no 30th day: the date must exist and is not moved on into
    // March.
    EXPECT_THROW(Settings::fromMap(Json::parse(R"({"updated_at":"2026-02-30T10:00:00"})")),
                 FormatError);
}

TEST_F(SettingsTest, TimeStampsAndNumbers)
{
    // Puts the lenient cases in one row: a time with an offset, an unreadable last run and a whole
    // number in a real column.
    const Settings s = Settings::fromMap(Json::parse(R"({
        "id": 1,
        "created_at": "2026-12-15T05:26:48.040",
        "updated_at": "2026-12-15T05:26:48.040+03:00",
        "auto_debt_reminder_last_run": "dün",
        "sms_auto_debt_reminder_min_amount": 250
    })"));
    EXPECT_EQ(s.id, 1);
    EXPECT_EQ(s.createdAt, QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40)));
    // Stops here if the time is missing, since the next lines dereference it.
    ASSERT_TRUE(s.updatedAt.has_value());
    // A time with an offset is turned into UTC: 05:26:48 at +03:00 becomes 02:26:48. The spec is
    // checked separately because == on QDateTime compares only the moment.
    EXPECT_EQ(s.updatedAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(*s.updatedAt, QDateTime(QDate(2026, 12, 15), QTime(2, 26, 48, 40), Qt::UTC));
    // The last run is forgiving: the same text that makes created_at throw simply leaves this
    // field unset.
    EXPECT_EQ(s.autoDebtReminderLastRun, std::nullopt);
    EXPECT_EQ(s.smsAutoDebtReminderMinAmount, 250.0);

    const Json row = s.toMap();
    EXPECT_EQ(row["created_at"], "2026-12-15T05:26:48.040");
    // The offset is not kept, so the row comes back with the same moment in different text.
    EXPECT_EQ(row["updated_at"], "2026-12-15T02:26:48.040Z");
    // The integer 250 was accepted on reading, but the column is written as a real from then on.
    EXPECT_EQ(row["sms_auto_debt_reminder_min_amount"].dump(), "250.0");

    // A space in place of the T and a time without seconds are accepted as well, and the result is
    // local time.
    const Settings lastRun = Settings::fromMap(
            Json::parse(R"({"auto_debt_reminder_last_run":"2026-05-01 08:30"})"));
    EXPECT_EQ(lastRun.autoDebtReminderLastRun, QDateTime(QDate(2026, 5, 1), QTime(8, 30)));
}

TEST_F(SettingsTest, CreatedAtComesFromTheClock)
{
    // Taken from the fixture's clock, so the comparisons do not race against real time.
    const QDateTime now = clock->now();
    EXPECT_EQ(Settings(QStringLiteral("Dükkan"), QString(), QString()).createdAt, now);
    // A null created_at is treated like a missing one and gets the current time, unlike unreadable
    // text, which throws.
    EXPECT_EQ(Settings::fromMap(Json::parse(R"({"created_at":null})")).createdAt, now);
    // The short text form shows the business name and leaves out the other fields, among them the
    // pin and the SMS key.
    EXPECT_EQ(Settings(QStringLiteral("Dükkan"), QString(), QString()).toString(),
              QStringLiteral("Settings(Dükkan)"));
}

} // namespace
} // namespace korvane
