#include "domain/models/settings.h"

#include "domain/utils/record_fields.h"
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

    // The table's kinds as settings rows hold them; see fields::Text and the others for the
    // read rules.
    template<typename Field>
    void read(const char *column, fields::Text kind, Field &field) const
    {
        auto value = optionalText(column);
        if (!value && kind.olderColumn)
            value = optionalText(kind.olderColumn);
        if (value)
            field = std::move(*value);
    }

    template<typename Field>
    void read(const char *column, fields::Integer, Field &field) const
    {
        if (const auto value = optionalInteger(column))
            field = *value;
    }

    void read(const char *column, fields::RowId, std::optional<qint64> &field) const
    {
        field = optionalInteger64(column);
    }

    void read(const char *column, fields::Real, double &field) const
    {
        if (const Json *value = present(column)) {
            if (!value->is_number())
                throw wrongKind(column, *value, "a number");
            field = value->get<double>();
        }
    }

    void read(const char *column, fields::Flag kind, bool &field) const
    {
        auto value = optionalFlag(column);
        if (!value && kind.olderColumn)
            value = optionalFlag(kind.olderColumn);
        field = value.value_or(kind.missing == fields::Flag::On);
    }

    void read(const char *column, fields::Time, QDateTime &field) const
    {
        if (const auto when = optionalTimestamp(column))
            field = *when;
    }

    void read(const char *column, fields::Time kind, std::optional<QDateTime> &field) const
    {
        field = kind.lenient ? lenientTimestamp(column) : optionalTimestamp(column);
    }

private:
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

    std::optional<QDateTime> lenientTimestamp(const char *column) const
    {
        const Json *value = present(column);
        if (!value || !value->is_string())
            return std::nullopt;
        return parseIso(QString::fromStdString(value->get<std::string>()));
    }

    static TypeError wrongKind(const char *column, const Json &value, const char *expected)
    {
        return TypeError(QStringLiteral("settings.%1: expected %2, found %3")
                                 .arg(QLatin1String(column),
                                      QLatin1String(expected),
                                      QLatin1String(value.type_name())));
    }

    const Json &m_row;
};

// Settings rows hold time stamps in the legacy form, and an invalid optional one as null rather
// than as the text of an invalid time.
struct SettingsWriter : fields::PlainWriter<SettingsWriter>
{
    using PlainWriter::write;
    static Json write(fields::Time, const QDateTime &when) { return isoText(when); }
    static Json write(fields::Time, const std::optional<QDateTime> &when)
    {
        return isoTextOrNull(when);
    }
};

// The settings row, one entry a field: the record's member, its Changes member, the column and
// how the column is read and written. toMap writes the columns in this order; fromMap reads them
// in it, the row id after the identity columns. A column missing from an older row keeps the
// member's default unless its entry says otherwise (the flags, and the identity's older
// columns); fromMap's own start gives a nameless row the name "Korvane OS".
// clang-format off
const auto &settingsFields()
{
    using namespace fields;
    using S = Settings;
    using C = Settings::Changes;
    static const auto table = std::tuple {
        Field { &S::businessName,                 &C::businessName,                 "business_name",                     Text { .olderColumn = "company_name" } },
        Field { &S::businessPhone,                &C::businessPhone,                "business_phone",                    Text { .olderColumn = "company_phone" } },
        Field { &S::businessAddress,              &C::businessAddress,              "business_address",                  Text { .olderColumn = "company_address" } },
        Field { &S::id,                           &C::id,                           "id",                                RowId {} },
        Field { &S::businessTaxId,                &C::businessTaxId,                "business_tax_id",                   Text { .olderColumn = "company_tax_number" } },
        Field { &S::businessLogo,                 &C::businessLogo,                 "business_logo",                     Text {} },
        Field { &S::ownerName,                    &C::ownerName,                    "owner_name",                        Text {} },
        Field { &S::businessEmail,                &C::businessEmail,                "business_email",                    Text {} },
        Field { &S::businessCity,                 &C::businessCity,                 "business_city",                     Text {} },
        Field { &S::businessDistrict,             &C::businessDistrict,             "business_district",                 Text {} },
        Field { &S::businessType,                 &C::businessType,                 "business_type",                     Text {} },
        Field { &S::currency,                     &C::currency,                     "currency",                          Text {} },
        Field { &S::printerName,                  &C::printerName,                  "printer_name",                      Text {} },
        Field { &S::printerIp,                    &C::printerIp,                    "printer_ip",                        Text {} },
        Field { &S::printerPort,                  &C::printerPort,                  "printer_port",                      Integer {} },
        Field { &S::paperWidth,                   &C::paperWidth,                   "paper_width",                       Integer {} },
        Field { &S::printReceipt,                 &C::printReceipt,                 "print_receipt",                     Flag { .missing = Flag::Off } },
        Field { &S::printQRCode,                  &C::printQRCode,                  "print_qr_code",                     Flag { .missing = Flag::Off } },
        Field { &S::printProductDetails,          &C::printProductDetails,          "print_product_details",             Flag { .missing = Flag::Off } },
        Field { &S::printBarcode,                 &C::printBarcode,                 "print_barcode",                     Flag { .missing = Flag::Off } },
        Field { &S::printCopies,                  &C::printCopies,                  "print_copies",                      Integer {} },
        Field { &S::printLogo,                    &C::printLogo,                    "print_logo",                        Flag { .missing = Flag::On } },
        Field { &S::printCustomerBalance,         &C::printCustomerBalance,         "print_customer_balance",            Flag { .missing = Flag::On } },
        Field { &S::receiptFont,                  &C::receiptFont,                  "receipt_font",                      Text {} },
        Field { &S::receiptTextSize,              &C::receiptTextSize,              "receipt_text_size",                 Text {} },
        Field { &S::receiptItemLayout,            &C::receiptItemLayout,            "receipt_item_layout",               Text {} },
        Field { &S::receiptFooterText,            &C::receiptFooterText,            "receipt_footer_text",               Text {} },
        Field { &S::receiptFeedLines,             &C::receiptFeedLines,             "receipt_feed_lines",                Integer {} },
        Field { &S::autoCutReceipt,               &C::autoCutReceipt,               "auto_cut_receipt",                  Flag { .missing = Flag::On } },
        Field { &S::openCashDrawer,               &C::openCashDrawer,               "open_cash_drawer",                  Flag { .missing = Flag::On } },
        Field { &S::vatCategories,                &C::vatCategories,                "vat_categories",                    Text {} },
        Field { &S::smsEnabled,                   &C::smsEnabled,                   "sms_enabled",                       Flag { .missing = Flag::Off } },
        Field { &S::smsProvider,                  &C::smsProvider,                  "sms_provider",                      Text {} },
        Field { &S::smsApiKey,                    &C::smsApiKey,                    "sms_api_key",                       Text {} },
        Field { &S::smsTemplate,                  &C::smsTemplate,                  "sms_template",                      Text {} },
        Field { &S::qrEnabled,                    &C::qrEnabled,                    "qr_enabled",                        Flag { .missing = Flag::Off } },
        Field { &S::qrFormat,                     &C::qrFormat,                     "qr_format",                         Text {} },
        Field { &S::debugMode,                    &C::debugMode,                    "debug_mode",                        Flag { .missing = Flag::Off } },
        Field { &S::createdAt,                    &C::createdAt,                    "created_at",                        Time {} },
        Field { &S::updatedAt,                    &C::updatedAt,                    "updated_at",                        Time {} },
        Field { &S::soundNotificationEnabled,     &C::soundNotificationEnabled,     "sound_notification_enabled",        Flag { .missing = Flag::Off } },
        Field { &S::smsAutoDebtReminderEnabled,   &C::smsAutoDebtReminderEnabled,   "sms_auto_debt_reminder_enabled",    Flag { .missing = Flag::Off } },
        Field { &S::smsAutoDebtReminderDays,      &C::smsAutoDebtReminderDays,      "sms_auto_debt_reminder_days",       Integer {} },
        Field { &S::smsAutoDebtReminderMinAmount, &C::smsAutoDebtReminderMinAmount, "sms_auto_debt_reminder_min_amount", Real {} },
        Field { &S::autoDebtReminderChannel,      &C::autoDebtReminderChannel,      "auto_debt_reminder_channel",        Text {} },
        Field { &S::autoDebtReminderRepeatDays,   &C::autoDebtReminderRepeatDays,   "auto_debt_reminder_repeat_days",    Integer {} },
        Field { &S::autoDebtReminderLastRun,      &C::autoDebtReminderLastRun,      "auto_debt_reminder_last_run",       Time { .lenient = true } },
        Field { &S::labelPrinterEnabled,          &C::labelPrinterEnabled,          "label_printer_enabled",             Flag { .missing = Flag::Off } },
        Field { &S::labelPrinterName,             &C::labelPrinterName,             "label_printer_name",                Text {} },
        Field { &S::labelPrinterIp,               &C::labelPrinterIp,               "label_printer_ip",                  Text {} },
        Field { &S::labelPrinterPort,             &C::labelPrinterPort,             "label_printer_port",                Integer {} },
        Field { &S::labelPrinterCopies,           &C::labelPrinterCopies,           "label_printer_copies",              Integer {} },
        Field { &S::labelPrinterLanguage,         &C::labelPrinterLanguage,         "label_printer_language",            Text {} },
        Field { &S::labelWidthMm,                 &C::labelWidthMm,                 "label_width_mm",                    Integer {} },
        Field { &S::labelHeightMm,                &C::labelHeightMm,                "label_height_mm",                   Integer {} },
        Field { &S::labelGapMm,                   &C::labelGapMm,                   "label_gap_mm",                      Integer {} },
        Field { &S::labelAutoDetectGap,           &C::labelAutoDetectGap,           "label_auto_detect_gap",             Flag { .missing = Flag::Off } },
        Field { &S::labelDpi,                     &C::labelDpi,                     "label_dpi",                         Integer {} },
        Field { &S::labelShowBrand,               &C::labelShowBrand,               "label_show_brand",                  Flag { .missing = Flag::On } },
        Field { &S::labelShowBusinessName,        &C::labelShowBusinessName,        "label_show_business_name",          Flag { .missing = Flag::On, .olderColumn = "print_logo" } },
        Field { &S::labelShowBarcode,             &C::labelShowBarcode,             "label_show_barcode",                Flag { .missing = Flag::On, .olderColumn = "print_barcode" } },
        Field { &S::labelShowPrice,               &C::labelShowPrice,               "label_show_price",                  Flag { .missing = Flag::On, .olderColumn = "print_product_details" } },
        Field { &S::labelShowVat,                 &C::labelShowVat,                 "label_show_vat",                    Flag { .missing = Flag::On } },
        Field { &S::labelFontSize,                &C::labelFontSize,                "label_font_size",                   Text {} },
        Field { &S::labelOrderShowBusinessName,   &C::labelOrderShowBusinessName,   "label_order_show_business_name",    Flag { .missing = Flag::On } },
        Field { &S::labelOrderShowCustomerName,   &C::labelOrderShowCustomerName,   "label_order_show_customer_name",    Flag { .missing = Flag::On } },
        Field { &S::labelOrderShowOrderNo,        &C::labelOrderShowOrderNo,        "label_order_show_order_no",         Flag { .missing = Flag::On } },
        Field { &S::labelOrderShowDate,           &C::labelOrderShowDate,           "label_order_show_date",             Flag { .missing = Flag::On } },
        Field { &S::labelOrderShowTotalAmount,    &C::labelOrderShowTotalAmount,    "label_order_show_total_amount",     Flag { .missing = Flag::On } },
        Field { &S::labelOrderShowItemsCount,     &C::labelOrderShowItemsCount,     "label_order_show_items_count",      Flag { .missing = Flag::On } },
        Field { &S::labelOrderFontSize,           &C::labelOrderFontSize,           "label_order_font_size",             Text {} },
        Field { &S::activeReceiptPrinterId,       &C::activeReceiptPrinterId,       "active_receipt_printer_id",         Text {} },
        Field { &S::activeLabelPrinterId,         &C::activeLabelPrinterId,         "active_label_printer_id",           Text {} },
        Field { &S::adminPinCode,                 &C::adminPinCode,                 "admin_pin_code",                    Text {} },
        Field { &S::smsSimSubscriptionId,         &C::smsSimSubscriptionId,         "sms_sim_subscription_id",           Integer {} },
        Field { &S::smsSimSlotIndex,              &C::smsSimSlotIndex,              "sms_sim_slot_index",                Integer {} },
        Field { &S::smsMonthlyLimit,              &C::smsMonthlyLimit,              "sms_monthly_limit",                 Integer {} },
        Field { &S::smsSentThisMonth,             &C::smsSentThisMonth,             "sms_sent_this_month",               Integer {} },
        Field { &S::smsLimitResetMonth,           &C::smsLimitResetMonth,           "sms_limit_reset_month",             Integer {} },
    };
    return table;
}
// clang-format on

} // namespace

Settings::Settings(QString businessName, QString businessPhone, QString businessAddress)
    : businessName(std::move(businessName))
    , businessPhone(std::move(businessPhone))
    , businessAddress(std::move(businessAddress))
{ }

Settings Settings::fromMap(const Json &map)
{
    const Row row(map);
    Settings s(QStringLiteral("Korvane OS"), QString(), QString());
    fields::readFields(s, row, settingsFields());
    return s;
}

Json Settings::toMap() const
{
    return fields::writeFields(*this, SettingsWriter {}, settingsFields());
}

Settings Settings::copyWith(const Changes &changes) const
{
    Settings s = *this;
    fields::applyChanges(s, changes, settingsFields());
    return s;
}

QString Settings::toString() const
{
    return QStringLiteral("Settings(") + businessName + QLatin1Char(')');
}

} // namespace korvane
