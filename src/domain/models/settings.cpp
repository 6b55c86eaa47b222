#include "domain/models/settings.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <QRegularExpression>

#include <limits>

namespace korvane {
namespace {

// Time stamps as legacy rows hold them: local time without a zone, UTC with "Z", milliseconds
// always. Settings parses strictly itself: a malformed created_at must fail, not read as now.
QString isoText(const QDateTime &when)
{
    if (!when.isValid())
        return {};
    if (when.timeSpec() == Qt::LocalTime)
        return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

Json isoTextOrNull(const std::optional<QDateTime> &when)
{
    if (!when || !when->isValid())
        return nullptr;
    return isoText(*when);
}

// A date, optionally a time with seconds and fraction, optionally Z or an offset; the separators
// may be left out (20261215T052648). No zone means local time; a zone gives UTC.
std::optional<QDateTime> parseIso(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QStringLiteral(R"(([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2}))"
                           R"((?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?)"
                           R"(( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?)")));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) {
        return match.captured(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    const QString fraction = match.captured(7).leftJustified(3, QLatin1Char('0'), true);
    const QTime time(number(4), number(5), number(6), fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (match.captured(8).isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    QDateTime utc(date, time, Qt::UTC);
    if (!match.captured(9).isEmpty()) {
        const int offset = (number(10) * 60 + number(11)) * 60;
        utc = utc.addSecs(match.captured(9) == QLatin1String("-") ? offset : -offset);
    }
    return utc;
}

int flag(bool value)
{
    return value ? 1 : 0;
}

template<typename T>
Json orNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

template<typename Field, typename Change>
void take(Field &field, const std::optional<Change> &change)
{
    if (change)
        field = *change;
}

// Typed access to the columns of a settings row; missing and null are the same.
class Row
{
public:
    explicit Row(const Json &row)
        : m_row(row)
    {
        if (!m_row.is_object())
            throw TypeError(QStringLiteral("settings row is %1, not a map")
                                    .arg(QLatin1String(m_row.type_name())));
    }

    const Json *present(const char *column) const
    {
        const auto it = m_row.find(column);
        return it == m_row.end() || it->is_null() ? nullptr : &*it;
    }

    std::optional<QString> optionalText(const char *column) const
    {
        const Json *value = present(column);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            throw wrongKind(column, *value, "text");
        return QString::fromStdString(value->get<std::string>());
    }

    // The column, else the older column, else none.
    std::optional<QString> optionalText(const char *column, const char *olderColumn) const
    {
        auto value = optionalText(column);
        return value ? value : optionalText(olderColumn);
    }

    QString textOr(const char *column, const QString &fallback) const
    {
        return optionalText(column).value_or(fallback);
    }

    QString textOr(const char *column, const char *olderColumn, const QString &fallback) const
    {
        return optionalText(column, olderColumn).value_or(fallback);
    }

    std::optional<qint64> optionalInteger64(const char *column) const
    {
        const Json *value = present(column);
        if (!value)
            return std::nullopt;
        if (!value->is_number_integer())
            throw wrongKind(column, *value, "an integer");
        if (value->is_number_unsigned()
            && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw wrongKind(column, *value, "a 64-bit integer");
        return value->get<qint64>();
    }

    std::optional<int> optionalInteger(const char *column) const
    {
        const auto value = optionalInteger64(column);
        if (!value)
            return std::nullopt;
        if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
            throw TypeError(QStringLiteral("settings.%1: %2 is out of range")
                                    .arg(QLatin1String(column))
                                    .arg(*value));
        return int(*value);
    }

    int integerOr(const char *column, int fallback) const
    {
        return optionalInteger(column).value_or(fallback);
    }

    double realOr(const char *column, double fallback) const
    {
        const Json *value = present(column);
        if (!value)
            return fallback;
        if (!value->is_number())
            throw wrongKind(column, *value, "a number");
        return value->get<double>();
    }

    // The stored flag equals 1; nullopt when the column is missing or null.
    std::optional<bool> optionalFlag(const char *column) const
    {
        const Json *value = present(column);
        if (!value)
            return std::nullopt;
        if (!value->is_number())
            throw wrongKind(column, *value, "a flag (1 or 0)");
        return value->get<double>() == 1.0;
    }

    // Flags an older version may not have written: missing reads as off.
    bool flagSetOnlyByOne(const char *column) const { return optionalFlag(column).value_or(false); }

    // Flags that are on unless stored as something other than 1.
    bool flagUnlessZero(const char *column) const { return optionalFlag(column).value_or(true); }

    // Label flags that took over from a receipt flag: the label column when present, else the
    // receipt column, else on.
    bool flagWithFallback(const char *column, const char *olderColumn) const
    {
        if (const auto value = optionalFlag(column))
            return *value;
        return optionalFlag(olderColumn).value_or(true);
    }

    std::optional<QDateTime> optionalTimestamp(const char *column) const
    {
        const auto text = optionalText(column);
        if (!text)
            return std::nullopt;
        const auto when = parseIso(*text);
        if (!when)
            throw FormatError(QStringLiteral("Invalid date format"), *text);
        return when;
    }

    QDateTime timestampOrNow(const char *column) const
    {
        const auto when = optionalTimestamp(column);
        return when ? *when : Clock::instance().now();
    }

    std::optional<QDateTime> lenientTimestamp(const char *column) const
    {
        const Json *value = present(column);
        if (!value || !value->is_string())
            return std::nullopt;
        return parseIso(QString::fromStdString(value->get<std::string>()));
    }

private:
    static TypeError wrongKind(const char *column, const Json &value, const char *expected)
    {
        return TypeError(QStringLiteral("settings.%1: expected %2, found %3")
                                 .arg(QLatin1String(column),
                                      QLatin1String(expected),
                                      QLatin1String(value.type_name())));
    }

    const Json &m_row;
};

} // namespace

Settings::Settings(QString businessName, QString businessPhone, QString businessAddress)
    : businessName(std::move(businessName))
    , businessPhone(std::move(businessPhone))
    , businessAddress(std::move(businessAddress))
{ }

Settings Settings::fromMap(const Json &map)
{
    const Row row(map);
    Settings s(row.textOr("business_name", "company_name", QStringLiteral("Korvane OS")),
               row.textOr("business_phone", "company_phone", QString()),
               row.textOr("business_address", "company_address", QString()));
    s.id = row.optionalInteger64("id");
    s.businessTaxId = row.optionalText("business_tax_id", "company_tax_number");
    s.businessLogo = row.optionalText("business_logo");
    s.ownerName = row.textOr("owner_name", QString());
    s.businessEmail = row.optionalText("business_email");
    s.businessCity = row.textOr("business_city", QString());
    s.businessDistrict = row.textOr("business_district", QString());
    s.businessType = row.textOr("business_type", QString());
    s.currency = row.textOr("currency", QStringLiteral("₺"));
    s.printerName = row.optionalText("printer_name");
    s.printerIp = row.optionalText("printer_ip");
    s.printerPort = row.integerOr("printer_port", 9100);
    s.paperWidth = row.integerOr("paper_width", 80);
    s.printReceipt = row.flagSetOnlyByOne("print_receipt");
    s.printQRCode = row.flagSetOnlyByOne("print_qr_code");
    s.printProductDetails = row.flagSetOnlyByOne("print_product_details");
    s.printBarcode = row.flagSetOnlyByOne("print_barcode");
    s.printCopies = row.integerOr("print_copies", 1);
    s.printLogo = row.flagUnlessZero("print_logo");
    s.printCustomerBalance = row.flagUnlessZero("print_customer_balance");
    s.receiptFont = row.textOr("receipt_font", QStringLiteral("a"));
    s.receiptTextSize = row.textOr("receipt_text_size", QStringLiteral("normal"));
    s.receiptItemLayout = row.textOr("receipt_item_layout", QStringLiteral("auto"));
    s.receiptFooterText = row.textOr("receipt_footer_text",
                                     QStringLiteral("Bizi tercih ettiğiniz için teşekkür ederiz!"));
    s.receiptFeedLines = row.integerOr("receipt_feed_lines", 2);
    s.autoCutReceipt = row.flagUnlessZero("auto_cut_receipt");
    s.openCashDrawer = row.flagUnlessZero("open_cash_drawer");
    s.vatCategories = row.textOr("vat_categories", QStringLiteral("[]"));
    s.smsEnabled = row.flagSetOnlyByOne("sms_enabled");
    s.smsProvider = row.optionalText("sms_provider");
    s.smsApiKey = row.optionalText("sms_api_key");
    s.smsTemplate = row.optionalText("sms_template");
    s.qrEnabled = row.flagSetOnlyByOne("qr_enabled");
    s.qrFormat
            = row.textOr("qr_format", QStringLiteral("type|id|timestamp|customerId|amount|hash"));
    s.debugMode = row.flagSetOnlyByOne("debug_mode");
    s.createdAt = row.timestampOrNow("created_at");
    s.updatedAt = row.optionalTimestamp("updated_at");
    s.soundNotificationEnabled = row.flagSetOnlyByOne("sound_notification_enabled");
    s.smsAutoDebtReminderEnabled = row.flagSetOnlyByOne("sms_auto_debt_reminder_enabled");
    s.smsAutoDebtReminderDays = row.integerOr("sms_auto_debt_reminder_days", 15);
    s.smsAutoDebtReminderMinAmount = row.realOr("sms_auto_debt_reminder_min_amount", 100.0);
    s.autoDebtReminderChannel = row.textOr("auto_debt_reminder_channel", QStringLiteral("both"));
    s.autoDebtReminderRepeatDays = row.integerOr("auto_debt_reminder_repeat_days", 7);
    s.autoDebtReminderLastRun = row.lenientTimestamp("auto_debt_reminder_last_run");
    s.labelPrinterEnabled = row.flagSetOnlyByOne("label_printer_enabled");
    s.labelPrinterName = row.optionalText("label_printer_name");
    s.labelPrinterIp = row.optionalText("label_printer_ip");
    s.labelPrinterPort = row.integerOr("label_printer_port", 9100);
    s.labelPrinterCopies = row.integerOr("label_printer_copies", 1);
    s.labelPrinterLanguage = row.textOr("label_printer_language", QStringLiteral("tspl"));
    s.labelWidthMm = row.integerOr("label_width_mm", 50);
    s.labelHeightMm = row.integerOr("label_height_mm", 30);
    s.labelGapMm = row.integerOr("label_gap_mm", 2);
    s.labelAutoDetectGap = row.flagSetOnlyByOne("label_auto_detect_gap");
    s.labelDpi = row.integerOr("label_dpi", 203);
    s.labelShowBrand = row.flagUnlessZero("label_show_brand");
    s.labelShowBusinessName = row.flagWithFallback("label_show_business_name", "print_logo");
    s.labelShowBarcode = row.flagWithFallback("label_show_barcode", "print_barcode");
    s.labelShowPrice = row.flagWithFallback("label_show_price", "print_product_details");
    s.labelShowVat = row.flagUnlessZero("label_show_vat");
    s.labelFontSize = row.textOr("label_font_size", QStringLiteral("Orta"));
    s.labelOrderShowBusinessName = row.flagUnlessZero("label_order_show_business_name");
    s.labelOrderShowCustomerName = row.flagUnlessZero("label_order_show_customer_name");
    s.labelOrderShowOrderNo = row.flagUnlessZero("label_order_show_order_no");
    s.labelOrderShowDate = row.flagUnlessZero("label_order_show_date");
    s.labelOrderShowTotalAmount = row.flagUnlessZero("label_order_show_total_amount");
    s.labelOrderShowItemsCount = row.flagUnlessZero("label_order_show_items_count");
    s.labelOrderFontSize = row.textOr("label_order_font_size", QStringLiteral("Orta"));
    s.activeReceiptPrinterId
            = row.textOr("active_receipt_printer_id", QStringLiteral("receipt-printer-primary"));
    s.activeLabelPrinterId
            = row.textOr("active_label_printer_id", QStringLiteral("label-printer-primary"));
    s.adminPinCode = row.optionalText("admin_pin_code");
    s.smsSimSubscriptionId = row.optionalInteger("sms_sim_subscription_id");
    s.smsSimSlotIndex = row.optionalInteger("sms_sim_slot_index");
    s.smsMonthlyLimit = row.optionalInteger("sms_monthly_limit");
    s.smsSentThisMonth = row.integerOr("sms_sent_this_month", 0);
    s.smsLimitResetMonth = row.optionalInteger("sms_limit_reset_month");
    return s;
}

Json Settings::toMap() const
{
    Json row = Json::object();
    row["business_name"] = businessName;
    row["business_phone"] = businessPhone;
    row["business_address"] = businessAddress;
    row["business_tax_id"] = orNull(businessTaxId);
    row["business_logo"] = orNull(businessLogo);
    row["owner_name"] = ownerName;
    row["business_email"] = orNull(businessEmail);
    row["business_city"] = businessCity;
    row["business_district"] = businessDistrict;
    row["business_type"] = businessType;
    row["currency"] = currency;
    row["printer_name"] = orNull(printerName);
    row["printer_ip"] = orNull(printerIp);
    row["printer_port"] = printerPort;
    row["paper_width"] = paperWidth;
    row["print_receipt"] = flag(printReceipt);
    row["print_qr_code"] = flag(printQRCode);
    row["print_product_details"] = flag(printProductDetails);
    row["print_barcode"] = flag(printBarcode);
    row["print_copies"] = printCopies;
    row["print_logo"] = flag(printLogo);
    row["print_customer_balance"] = flag(printCustomerBalance);
    row["receipt_font"] = receiptFont;
    row["receipt_text_size"] = receiptTextSize;
    row["receipt_item_layout"] = receiptItemLayout;
    row["receipt_footer_text"] = receiptFooterText;
    row["receipt_feed_lines"] = receiptFeedLines;
    row["auto_cut_receipt"] = flag(autoCutReceipt);
    row["open_cash_drawer"] = flag(openCashDrawer);
    row["vat_categories"] = vatCategories;
    row["sms_enabled"] = flag(smsEnabled);
    row["sms_provider"] = orNull(smsProvider);
    row["sms_api_key"] = orNull(smsApiKey);
    row["sms_template"] = orNull(smsTemplate);
    row["qr_enabled"] = flag(qrEnabled);
    row["qr_format"] = qrFormat;
    row["debug_mode"] = flag(debugMode);
    row["created_at"] = isoText(createdAt);
    row["updated_at"] = isoTextOrNull(updatedAt);
    row["sound_notification_enabled"] = flag(soundNotificationEnabled);
    row["sms_auto_debt_reminder_enabled"] = flag(smsAutoDebtReminderEnabled);
    row["sms_auto_debt_reminder_days"] = smsAutoDebtReminderDays;
    row["sms_auto_debt_reminder_min_amount"] = smsAutoDebtReminderMinAmount;
    row["auto_debt_reminder_channel"] = autoDebtReminderChannel;
    row["auto_debt_reminder_repeat_days"] = autoDebtReminderRepeatDays;
    row["auto_debt_reminder_last_run"] = isoTextOrNull(autoDebtReminderLastRun);
    row["label_printer_enabled"] = flag(labelPrinterEnabled);
    row["label_printer_name"] = orNull(labelPrinterName);
    row["label_printer_ip"] = orNull(labelPrinterIp);
    row["label_printer_port"] = labelPrinterPort;
    row["label_printer_copies"] = labelPrinterCopies;
    row["label_printer_language"] = labelPrinterLanguage;
    row["label_width_mm"] = labelWidthMm;
    row["label_height_mm"] = labelHeightMm;
    row["label_gap_mm"] = labelGapMm;
    row["label_auto_detect_gap"] = flag(labelAutoDetectGap);
    row["label_dpi"] = labelDpi;
    row["label_show_brand"] = flag(labelShowBrand);
    row["label_show_business_name"] = flag(labelShowBusinessName);
    row["label_show_barcode"] = flag(labelShowBarcode);
    row["label_show_price"] = flag(labelShowPrice);
    row["label_show_vat"] = flag(labelShowVat);
    row["label_font_size"] = labelFontSize;
    row["label_order_show_business_name"] = flag(labelOrderShowBusinessName);
    row["label_order_show_customer_name"] = flag(labelOrderShowCustomerName);
    row["label_order_show_order_no"] = flag(labelOrderShowOrderNo);
    row["label_order_show_date"] = flag(labelOrderShowDate);
    row["label_order_show_total_amount"] = flag(labelOrderShowTotalAmount);
    row["label_order_show_items_count"] = flag(labelOrderShowItemsCount);
    row["label_order_font_size"] = labelOrderFontSize;
    row["active_receipt_printer_id"] = activeReceiptPrinterId;
    row["active_label_printer_id"] = activeLabelPrinterId;
    row["admin_pin_code"] = orNull(adminPinCode);
    row["sms_sim_subscription_id"] = orNull(smsSimSubscriptionId);
    row["sms_sim_slot_index"] = orNull(smsSimSlotIndex);
    row["sms_monthly_limit"] = orNull(smsMonthlyLimit);
    row["sms_sent_this_month"] = smsSentThisMonth;
    row["sms_limit_reset_month"] = orNull(smsLimitResetMonth);
    return row;
}

Settings Settings::copyWith(const Changes &c) const
{
    Settings s = *this;
    take(s.id, c.id);
    take(s.businessName, c.businessName);
    take(s.businessPhone, c.businessPhone);
    take(s.businessAddress, c.businessAddress);
    take(s.businessTaxId, c.businessTaxId);
    take(s.businessLogo, c.businessLogo);
    take(s.ownerName, c.ownerName);
    take(s.businessEmail, c.businessEmail);
    take(s.businessCity, c.businessCity);
    take(s.businessDistrict, c.businessDistrict);
    take(s.businessType, c.businessType);
    take(s.currency, c.currency);
    take(s.printerName, c.printerName);
    take(s.printerIp, c.printerIp);
    take(s.printerPort, c.printerPort);
    take(s.paperWidth, c.paperWidth);
    take(s.printReceipt, c.printReceipt);
    take(s.printQRCode, c.printQRCode);
    take(s.printProductDetails, c.printProductDetails);
    take(s.printBarcode, c.printBarcode);
    take(s.printCopies, c.printCopies);
    take(s.printLogo, c.printLogo);
    take(s.printCustomerBalance, c.printCustomerBalance);
    take(s.receiptFont, c.receiptFont);
    take(s.receiptTextSize, c.receiptTextSize);
    take(s.receiptItemLayout, c.receiptItemLayout);
    take(s.receiptFooterText, c.receiptFooterText);
    take(s.receiptFeedLines, c.receiptFeedLines);
    take(s.autoCutReceipt, c.autoCutReceipt);
    take(s.openCashDrawer, c.openCashDrawer);
    take(s.vatCategories, c.vatCategories);
    take(s.smsEnabled, c.smsEnabled);
    take(s.smsProvider, c.smsProvider);
    take(s.smsApiKey, c.smsApiKey);
    take(s.smsTemplate, c.smsTemplate);
    take(s.qrEnabled, c.qrEnabled);
    take(s.qrFormat, c.qrFormat);
    take(s.debugMode, c.debugMode);
    take(s.createdAt, c.createdAt);
    take(s.updatedAt, c.updatedAt);
    take(s.soundNotificationEnabled, c.soundNotificationEnabled);
    take(s.smsAutoDebtReminderEnabled, c.smsAutoDebtReminderEnabled);
    take(s.smsAutoDebtReminderDays, c.smsAutoDebtReminderDays);
    take(s.smsAutoDebtReminderMinAmount, c.smsAutoDebtReminderMinAmount);
    take(s.autoDebtReminderChannel, c.autoDebtReminderChannel);
    take(s.autoDebtReminderRepeatDays, c.autoDebtReminderRepeatDays);
    take(s.autoDebtReminderLastRun, c.autoDebtReminderLastRun);
    take(s.labelPrinterEnabled, c.labelPrinterEnabled);
    take(s.labelPrinterName, c.labelPrinterName);
    take(s.labelPrinterIp, c.labelPrinterIp);
    take(s.labelPrinterPort, c.labelPrinterPort);
    take(s.labelPrinterCopies, c.labelPrinterCopies);
    take(s.labelPrinterLanguage, c.labelPrinterLanguage);
    take(s.labelWidthMm, c.labelWidthMm);
    take(s.labelHeightMm, c.labelHeightMm);
    take(s.labelGapMm, c.labelGapMm);
    take(s.labelAutoDetectGap, c.labelAutoDetectGap);
    take(s.labelDpi, c.labelDpi);
    take(s.labelShowBrand, c.labelShowBrand);
    take(s.labelShowBusinessName, c.labelShowBusinessName);
    take(s.labelShowBarcode, c.labelShowBarcode);
    take(s.labelShowPrice, c.labelShowPrice);
    take(s.labelShowVat, c.labelShowVat);
    take(s.labelFontSize, c.labelFontSize);
    take(s.labelOrderShowBusinessName, c.labelOrderShowBusinessName);
    take(s.labelOrderShowCustomerName, c.labelOrderShowCustomerName);
    take(s.labelOrderShowOrderNo, c.labelOrderShowOrderNo);
    take(s.labelOrderShowDate, c.labelOrderShowDate);
    take(s.labelOrderShowTotalAmount, c.labelOrderShowTotalAmount);
    take(s.labelOrderShowItemsCount, c.labelOrderShowItemsCount);
    take(s.labelOrderFontSize, c.labelOrderFontSize);
    take(s.activeReceiptPrinterId, c.activeReceiptPrinterId);
    take(s.activeLabelPrinterId, c.activeLabelPrinterId);
    take(s.adminPinCode, c.adminPinCode);
    take(s.smsSimSubscriptionId, c.smsSimSubscriptionId);
    take(s.smsSimSlotIndex, c.smsSimSlotIndex);
    take(s.smsMonthlyLimit, c.smsMonthlyLimit);
    take(s.smsSentThisMonth, c.smsSentThisMonth);
    take(s.smsLimitResetMonth, c.smsLimitResetMonth);
    return s;
}

QString Settings::toString() const
{
    return QStringLiteral("Settings(") + businessName + QLatin1Char(')');
}

} // namespace korvane
