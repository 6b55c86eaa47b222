// The settings row as it is stored: what toMap writes for a filled and a default record, and what
// fromMap makes of the row forms older versions and hand edits leave, pinned by a golden file so
// that a change in how the record is read or written cannot pass unseen.

#include "domain/models/settings.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "support/golden_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The path starts from the source directory fixed at compile time, so the golden file is not
// looked up in the working directory.
QString settingsGoldenPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/domain/models/golden/settings_rows.txt");
}

// Every field away from both its record default and its read fallback, set member by member so
// that copyWith and fromMap play no part; texts that need escaping and edge numbers included.
Settings filledSettings()
{
    // The constructor takes name, phone and address. When dumped, the quotes, line break and
    // backslash are escaped, so the record still fits on one golden line.
    Settings s(QStringLiteral("Çınar \"Market\""),
               QStringLiteral("+90 532 000 00 00"),
               QStringLiteral("Atatürk Cd. 5\nKadıköy\\İstanbul"));
    // Does not show up in the golden lines, because toMap has no column for the id.
    s.id = 42;
    s.businessTaxId = QStringLiteral("1234567890");
    s.businessLogo = QStringLiteral("/logos/çınar.png");
    s.ownerName = QStringLiteral("Ayşe Yılmaz");
    s.businessEmail = QStringLiteral("ayse@example.com");
    s.businessCity = QStringLiteral("İstanbul");
    s.businessDistrict = QStringLiteral("Kadıköy");
    s.businessType = QStringLiteral("market");
    s.currency = QStringLiteral("TL");
    s.printerName = QStringLiteral("EPSON TM-T20");
    s.printerIp = QStringLiteral("192.168.1.50");
    s.printerPort = 9101;
    s.paperWidth = 58;
    s.printReceipt = false;
    s.printQRCode = false;
    s.printProductDetails = false;
    s.printBarcode = false;
    s.printCopies = 3;
    s.printLogo = false;
    s.printCustomerBalance = false;
    s.receiptFont = QStringLiteral("b");
    s.receiptTextSize = QStringLiteral("large");
    s.receiptItemLayout = QStringLiteral("compact");
    s.receiptFooterText = QStringLiteral("İyi günler\t☺");
    // Zero is a real setting here, distinct from the default of 2, and must not be taken for a
    // missing value.
    s.receiptFeedLines = 0;
    s.autoCutReceipt = false;
    s.openCashDrawer = false;
    s.vatCategories = QStringLiteral(R"([{"rate":20,"name":"Genel"}])");
    s.smsEnabled = true;
    s.smsProvider = QStringLiteral("netgsm");
    s.smsApiKey = QStringLiteral("key-123");
    s.smsTemplate = QStringLiteral("Sayın {musteri}, borcunuz {tutar}");
    s.qrEnabled = false;
    s.qrFormat = QStringLiteral("type|id");
    s.debugMode = true;
    // Local here and UTC in updatedAt, so one record covers both written forms: without a suffix
    // and with Z.
    s.createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89));
    s.updatedAt = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    s.soundNotificationEnabled = true;
    s.smsAutoDebtReminderEnabled = true;
    s.smsAutoDebtReminderDays = -1;
    // Has no exact binary form, so the line also pins how a real is printed.
    s.smsAutoDebtReminderMinAmount = 0.1;
    s.autoDebtReminderChannel = QStringLiteral("sms");
    // The largest signed 32-bit value; one more would overflow such an integer.
    s.autoDebtReminderRepeatDays = 2147483647;
    s.autoDebtReminderLastRun = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    s.labelPrinterEnabled = true;
    s.labelPrinterName = QStringLiteral("TSC TE200");
    s.labelPrinterIp = QStringLiteral("10.0.0.7");
    s.labelPrinterPort = 9102;
    s.labelPrinterCopies = 2;
    s.labelPrinterLanguage = QStringLiteral("zpl");
    s.labelWidthMm = 40;
    s.labelHeightMm = 25;
    s.labelGapMm = 3;
    s.labelAutoDetectGap = true;
    s.labelDpi = 300;
    s.labelShowBrand = false;
    s.labelShowBusinessName = false;
    s.labelShowBarcode = false;
    s.labelShowPrice = false;
    s.labelShowVat = false;
    s.labelFontSize = QStringLiteral("Büyük");
    s.labelOrderShowBusinessName = false;
    s.labelOrderShowCustomerName = false;
    s.labelOrderShowOrderNo = false;
    s.labelOrderShowDate = false;
    s.labelOrderShowTotalAmount = false;
    s.labelOrderShowItemsCount = false;
    s.labelOrderFontSize = QStringLiteral("Küçük");
    s.activeReceiptPrinterId = QStringLiteral("receipt-2");
    s.activeLabelPrinterId = QStringLiteral("label-2");
    s.adminPinCode = QStringLiteral("pin-digest");
    // Zero in a nullable column: it has to be written as 0, not as null.
    s.smsSimSubscriptionId = 0;
    s.smsSimSlotIndex = 1;
    s.smsMonthlyLimit = 500;
    s.smsSentThisMonth = 12;
    s.smsLimitResetMonth = 202612;
    return s;
}

// What fromMap makes of a row: the row toMap writes back, or the failure.
QString settingsReadBack(const Json &row)
{
    // A record is compared through the row it writes, which turns any outcome into one line of
    // text. Exceptions other than the two caught here pass through and fail the test.
    try {
        return QString::fromStdString(Settings::fromMap(row).toMap().dump());
    } catch (const TypeError &e) {
        // A row with several bad columns yields a single failure, that of the check that throws
        // first. The last two row forms use this to pin the order of the checks.
        return QStringLiteral("TypeError: ") + e.message();
    } catch (const FormatError &e) {
        // The message may hold line breaks. They are written as a backslash and n, since a real
        // one would split the case over two golden lines.
        return QStringLiteral("FormatError: ")
                + QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    }
}

// The filled record's row with every column emptied to `value`.
Json settingsWithEveryColumn(const Json &value)
{
    // Starting from a written row supplies the full set of column names without a second list to
    // maintain.
    Json row = filledSettings().toMap();
    // `stored` refers to the value inside the row, so assigning to it changes the row itself. The
    // keys and their order stay as they were.
    for (auto &[column, stored] : row.items())
        stored = value;
    return row;
}

// Stored row forms: a case name (one word), then the row.
const struct
{
    // Starts the case's golden line, so renaming a case changes the golden file too.
    const char *name;
    // Kept as text until settingsGoldenLines parses it, so that number kinds reach fromMap as
    // written: 1 is an integer and 1.0 a real, and 18446744073709551615 lies beyond the signed
    // 64-bit range.
    const char *row;
} kSettingsRowForms[] = {
    { "missing", R"({})" },
    { "older_identity",
      R"({"company_name":"Eski Ad","company_phone":"0555","company_address":"Çarşı 1",)"
      R"("company_tax_number":"123"})" },
    { "newer_identity_wins",
      R"({"business_name":"Yeni","company_name":"Eski","business_phone":null,)"
      R"("company_phone":"0555","business_tax_id":"","company_tax_number":"123"})" },
    { "flags_zero",
      R"({"print_receipt":0,"print_logo":0,"print_barcode":0,"print_product_details":0,)"
      R"("label_show_brand":0,"label_order_show_date":0,"sms_enabled":0})" },
    { "flags_one",
      R"({"print_receipt":1,"print_qr_code":1,"print_logo":1,"print_barcode":1,)"
      R"("print_product_details":1,"qr_enabled":1,"debug_mode":1,"label_auto_detect_gap":1})" },
    { "flags_two",
      R"({"print_receipt":2,"print_logo":2,"print_barcode":2,"label_show_vat":2,)"
      R"("label_order_show_items_count":2,"sms_enabled":2})" },
    { "flags_real", R"({"print_receipt":1.0,"print_logo":0.5,"debug_mode":1.5})" },
    { "label_flags_over_older",
      R"({"print_logo":1,"label_show_business_name":0,"print_barcode":0,)"
      R"("label_show_barcode":1,"print_product_details":0,"label_show_price":null})" },
    { "numbers",
      R"({"id":9,"printer_port":0,"sms_auto_debt_reminder_min_amount":250,)"
      R"("sms_monthly_limit":-3,"sms_limit_reset_month":null,"sms_sent_this_month":7})" },
    { "times",
      R"({"created_at":"2026-12-15T05:26:48.040+03:00","updated_at":"20261215T052648",)"
      R"("auto_debt_reminder_last_run":"2026-05-01 08:30"})" },
    { "time_utc",
      R"({"created_at":"2026-12-15T05:26:48Z","updated_at":"2026-12-15 05:26:48.5Z"})" },
    { "last_run_unreadable", R"({"auto_debt_reminder_last_run":"dün"})" },
    { "last_run_number", R"({"auto_debt_reminder_last_run":5})" },
    { "text_in_integer", R"({"printer_port":"9100"})" },
    { "text_in_nullable_integer", R"({"sms_monthly_limit":"5"})" },
    { "real_in_integer", R"({"label_dpi":203.0})" },
    { "integer_out_of_range", R"({"sms_sim_slot_index":3000000000})" },
    { "text_in_id", R"({"id":"1"})" },
    { "id_too_large", R"({"id":18446744073709551615})" },
    { "text_in_flag", R"({"print_receipt":"1"})" },
    { "text_in_real", R"({"sms_auto_debt_reminder_min_amount":"100"})" },
    { "number_in_text", R"({"business_name":5})" },
    { "number_in_older_text", R"({"company_name":5})" },
    { "bool_in_text", R"({"sms_template":true})" },
    { "number_in_time", R"({"created_at":1735689600000})" },
    { "unreadable_created_at", R"({"created_at":"dün"})" },
    { "impossible_updated_at", R"({"updated_at":"2026-02-30T10:00:00"})" },
    { "first_failure_in_column_order", R"({"id":"x","business_name":5,"business_tax_id":5})" },
    { "id_fails_before_tax_id", R"({"id":"x","business_tax_id":5})" },
};

// A new Settings, and a row without created_at, take their creation time from the clock. Fixing it
// keeps those golden lines the same on every run.
class SettingsStoredFormsTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    // Declared after `clock` because members are initialised in order and this one is built from
    // it.
    ScopedClock scope { clock };
};

// One line a case: its name, a tab, then what the current code writes or fails with.
QString settingsGoldenLines()
{
    // The order of the add calls is the order of the golden lines, so moving a case changes the
    // file as well.
    QStringList lines;
    const auto add = [&](const char *name, const QString &result) {
        lines << QString::fromUtf8(name) + QLatin1Char('\t') + result;
    };
    add("filled_record", QString::fromStdString(filledSettings().toMap().dump()));
    // The three texts only satisfy the constructor. The remaining columns show the record's own
    // defaults, which can differ from what fromMap gives for a missing column.
    add("default_record",
        QString::fromStdString(
                Settings(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"))
                        .toMap()
                        .dump()));
    // Assigning QDateTime() to the two optional times leaves them filled with an invalid time,
    // which is not the same as std::nullopt. The case pins what toMap writes for that.
    Settings invalidTimes = filledSettings();
    invalidTimes.createdAt = QDateTime();
    invalidTimes.updatedAt = QDateTime();
    invalidTimes.autoDebtReminderLastRun = QDateTime();
    add("invalid_times", QString::fromStdString(invalidTimes.toMap().dump()));
    // Set beside filled_record, this line shows whether reading loses or alters a column.
    add("filled_reread", settingsReadBack(filledSettings().toMap()));
    // Null is tried in all columns at once, also in those whose fields cannot be empty and need a
    // fallback.
    add("every_column_null", settingsReadBack(settingsWithEveryColumn(nullptr)));
    for (const auto &form : kSettingsRowForms)
        add(form.name, settingsReadBack(Json::parse(form.row)));
    // The last line gets a line break too, so the text ends as a text file normally does.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

TEST_F(SettingsStoredFormsTest, RowsWrittenAndReadMatchTheGoldenFile)
{
    // A deliberate change to how rows are read or written has to come with a new golden file, as
    // does an added, removed or reordered case.
    test::expectGoldenLines(settingsGoldenLines(), settingsGoldenPath());
}

} // namespace
} // namespace korvane
