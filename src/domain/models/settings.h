#pragma once

#include "platform/clock/clock.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// The shop's settings: the single row of the legacy table `settings` (identity, receipt and
// label printing, QR, category pool, SMS and debt reminders, admin PIN, SMS counter). An
// immutable value: changes make a new record through copyWith, the settings holder writes it
// back. fromMap reads rows written by every older version, so several columns have fallbacks.
// The columns, and how each is read, are the field table in settings.cpp that fromMap, toMap and
// copyWith all walk: a new field is a member here, one in Changes and an entry there.
struct Settings
{
    // businessName, businessPhone and businessAddress must always be given; createdAt is the
    // clock's now unless set.
    Settings(QString businessName, QString businessPhone, QString businessAddress);

    // Row id; toMap leaves it out.
    std::optional<qint64> id;
    QString businessName;
    QString businessPhone;
    QString businessAddress;
    std::optional<QString> businessTaxId;
    std::optional<QString> businessLogo;
    QString ownerName;
    std::optional<QString> businessEmail;
    QString businessCity;
    QString businessDistrict;
    QString businessType;
    QString currency = QStringLiteral("₺");
    std::optional<QString> printerName;
    std::optional<QString> printerIp;
    int printerPort = 9100;
    int paperWidth = 80;
    bool printReceipt = true;
    bool printQRCode = true;
    bool printProductDetails = true;
    bool printBarcode = true;
    int printCopies = 1;
    bool printLogo = true;
    bool printCustomerBalance = true;
    QString receiptFont = QStringLiteral("a");
    QString receiptTextSize = QStringLiteral("normal");
    QString receiptItemLayout = QStringLiteral("auto");
    QString receiptFooterText = QStringLiteral("Bizi tercih ettiğiniz için teşekkür ederiz!");
    int receiptFeedLines = 2;
    bool autoCutReceipt = true;
    bool openCashDrawer = true;
    QString vatCategories = QStringLiteral("[]");
    bool smsEnabled = false;
    std::optional<QString> smsProvider;
    std::optional<QString> smsApiKey;
    std::optional<QString> smsTemplate;
    bool qrEnabled = true;
    QString qrFormat = QStringLiteral("type|id|timestamp|customerId|amount|hash");
    bool debugMode = false;
    QDateTime createdAt = Clock::instance().now();
    std::optional<QDateTime> updatedAt;
    bool soundNotificationEnabled = false;
    bool smsAutoDebtReminderEnabled = false;
    int smsAutoDebtReminderDays = 15;
    double smsAutoDebtReminderMinAmount = 100.0;
    QString autoDebtReminderChannel = QStringLiteral("both");
    int autoDebtReminderRepeatDays = 7;
    std::optional<QDateTime> autoDebtReminderLastRun;
    bool labelPrinterEnabled = false;
    std::optional<QString> labelPrinterName;
    std::optional<QString> labelPrinterIp;
    int labelPrinterPort = 9100;
    int labelPrinterCopies = 1;
    QString labelPrinterLanguage = QStringLiteral("tspl");
    int labelWidthMm = 50;
    int labelHeightMm = 30;
    int labelGapMm = 2;
    bool labelAutoDetectGap = false;
    int labelDpi = 203;
    bool labelShowBrand = true;
    bool labelShowBusinessName = true;
    bool labelShowBarcode = true;
    bool labelShowPrice = true;
    bool labelShowVat = true;
    QString labelFontSize = QStringLiteral("Orta");
    bool labelOrderShowBusinessName = true;
    bool labelOrderShowCustomerName = true;
    bool labelOrderShowOrderNo = true;
    bool labelOrderShowDate = true;
    bool labelOrderShowTotalAmount = true;
    bool labelOrderShowItemsCount = true;
    QString labelOrderFontSize = QStringLiteral("Orta");
    QString activeReceiptPrinterId = QStringLiteral("receipt-printer-primary");
    QString activeLabelPrinterId = QStringLiteral("label-printer-primary");
    std::optional<QString> adminPinCode;
    std::optional<int> smsSimSubscriptionId;
    std::optional<int> smsSimSlotIndex;
    std::optional<int> smsMonthlyLimit;
    int smsSentThisMonth = 0;
    std::optional<int> smsLimitResetMonth;

    // The fields copyWith replaces: each one given replaces, each one left unset stays. Built with
    // designated initializers: s.copyWith({.printerPort = 9101}).
    // adminPinCode and smsMonthlyLimit have three states: unset keeps the value, a given value
    // sets it, and a given none (clearAdminPin(), noSmsMonthlyLimit()) clears it.
    struct Changes
    {
        std::optional<qint64> id {};
        std::optional<QString> businessName {};
        std::optional<QString> businessPhone {};
        std::optional<QString> businessAddress {};
        std::optional<QString> businessTaxId {};
        std::optional<QString> businessLogo {};
        std::optional<QString> ownerName {};
        std::optional<QString> businessEmail {};
        std::optional<QString> businessCity {};
        std::optional<QString> businessDistrict {};
        std::optional<QString> businessType {};
        std::optional<QString> currency {};
        std::optional<QString> printerName {};
        std::optional<QString> printerIp {};
        std::optional<int> printerPort {};
        std::optional<int> paperWidth {};
        std::optional<bool> printReceipt {};
        std::optional<bool> printQRCode {};
        std::optional<bool> printProductDetails {};
        std::optional<bool> printBarcode {};
        std::optional<int> printCopies {};
        std::optional<bool> printLogo {};
        std::optional<bool> printCustomerBalance {};
        std::optional<QString> receiptFont {};
        std::optional<QString> receiptTextSize {};
        std::optional<QString> receiptItemLayout {};
        std::optional<QString> receiptFooterText {};
        std::optional<int> receiptFeedLines {};
        std::optional<bool> autoCutReceipt {};
        std::optional<bool> openCashDrawer {};
        std::optional<QString> vatCategories {};
        std::optional<bool> smsEnabled {};
        std::optional<QString> smsProvider {};
        std::optional<QString> smsApiKey {};
        std::optional<QString> smsTemplate {};
        std::optional<bool> qrEnabled {};
        std::optional<QString> qrFormat {};
        std::optional<bool> debugMode {};
        std::optional<QDateTime> createdAt {};
        std::optional<QDateTime> updatedAt {};
        std::optional<bool> soundNotificationEnabled {};
        std::optional<bool> smsAutoDebtReminderEnabled {};
        std::optional<int> smsAutoDebtReminderDays {};
        std::optional<double> smsAutoDebtReminderMinAmount {};
        std::optional<QString> autoDebtReminderChannel {};
        std::optional<int> autoDebtReminderRepeatDays {};
        std::optional<QDateTime> autoDebtReminderLastRun {};
        std::optional<bool> labelPrinterEnabled {};
        std::optional<QString> labelPrinterName {};
        std::optional<QString> labelPrinterIp {};
        std::optional<int> labelPrinterPort {};
        std::optional<int> labelPrinterCopies {};
        std::optional<QString> labelPrinterLanguage {};
        std::optional<int> labelWidthMm {};
        std::optional<int> labelHeightMm {};
        std::optional<int> labelGapMm {};
        std::optional<bool> labelAutoDetectGap {};
        std::optional<int> labelDpi {};
        std::optional<bool> labelShowBrand {};
        std::optional<bool> labelShowBusinessName {};
        std::optional<bool> labelShowBarcode {};
        std::optional<bool> labelShowPrice {};
        std::optional<bool> labelShowVat {};
        std::optional<QString> labelFontSize {};
        std::optional<bool> labelOrderShowBusinessName {};
        std::optional<bool> labelOrderShowCustomerName {};
        std::optional<bool> labelOrderShowOrderNo {};
        std::optional<bool> labelOrderShowDate {};
        std::optional<bool> labelOrderShowTotalAmount {};
        std::optional<bool> labelOrderShowItemsCount {};
        std::optional<QString> labelOrderFontSize {};
        std::optional<QString> activeReceiptPrinterId {};
        std::optional<QString> activeLabelPrinterId {};
        std::optional<std::optional<QString>> adminPinCode {};
        std::optional<int> smsSimSubscriptionId {};
        std::optional<int> smsSimSlotIndex {};
        std::optional<std::optional<int>> smsMonthlyLimit {};
        std::optional<int> smsSentThisMonth {};
        std::optional<int> smsLimitResetMonth {};
    };

    // Reads a row of table `settings`. A value of the wrong kind (a text in an integer or flag
    // column, a number in a text column) fails with a TypeError; a created_at or present
    // updated_at that is not an ISO-8601 time stamp fails with a FormatError;
    // auto_debt_reminder_last_run never fails (unreadable reads as none).
    static Settings fromMap(const Json &row);

    // The row map: 78 columns in declaration order (no id), flags as 1/0, time stamps as
    // ISO-8601 text (local without a zone, UTC with Z) or null.
    Json toMap() const;

    Settings copyWith(const Changes &changes) const;

    // The adminPinCode change that clears the PIN.
    static std::optional<std::optional<QString>> clearAdminPin()
    {
        return std::optional<QString>();
    }
    // The smsMonthlyLimit change that leaves the monthly SMS count without a limit.
    static std::optional<std::optional<int>> noSmsMonthlyLimit() { return std::optional<int>(); }

    // "Settings(" + businessName + ")".
    QString toString() const;

    bool operator==(const Settings &) const = default;
};

} // namespace korvane
