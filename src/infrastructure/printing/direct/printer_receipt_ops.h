#pragma once

// The two receipts the direct printer service prints on its own (the order receipt and the
// collection receipt) and the text tools they share with the other direct documents: column
// width, typography, two-sided lines, word wrapping and code page 857 text.

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/settings.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class PrinterService;

class PrinterReceiptOps
{
public:
    static QCoro::Task<> printOrderReceiptImpl(const PrinterService &service,
                                               OrderEntity order,
                                               QList<Json> items,
                                               std::optional<CustomerEntity> customer,
                                               Settings settings,
                                               std::optional<QString> notes,
                                               std::optional<double> paidAmount);
    static QCoro::Task<> printCollectionReceiptImpl(const PrinterService &service,
                                                    CustomerEntity customer,
                                                    QString paymentMethod,
                                                    QString note,
                                                    Settings settings,
                                                    double amount);

    // The bytes those two send; the receipt printer must be set (StateError otherwise).
    static QCoro::Task<QByteArray> orderReceiptBytes(OrderEntity order,
                                                     QList<Json> items,
                                                     std::optional<CustomerEntity> customer,
                                                     Settings settings,
                                                     std::optional<QString> notes,
                                                     std::optional<double> paidAmount);
    static QCoro::Task<QByteArray> collectionReceiptBytes(CustomerEntity customer,
                                                          QString paymentMethod,
                                                          QString note,
                                                          Settings settings,
                                                          double amount);

    static int receiptWidth(const Settings &settings);
    static QByteArray receiptTypography(const Settings &settings);
    static QString formatLine(const QString &left, const QString &right, int width);
    static QString wrapText(const QString &text, int width);
    // The words of `text` filled greedily into lines of at most `width` characters; a longer
    // word stands alone on its line.
    static QStringList wrapWords(const QString &text, int width);
    // Code page 857: the Turkish letters at their places, "₺" as "TL", other non-ASCII as "?".
    static QByteArray textToBytes(const QString &text);
    static QString getPaymentLabel(const QString &method);
    // An item map's value as text (numbers in their JSON form), empty when absent or null.
    static QString itemText(const Json &item, const char *key);
    // An item map's value as a number, `fallback` when absent or of another kind.
    static double itemNumber(const Json &item, const char *key, double fallback);
    // "product_name" unless blank, else "product_id", else `fallback`.
    static QString itemName(const Json &item, const QString &fallback);
    // Two decimals with a point, no grouping.
    static QString amountText(double amount);
    // Whole numbers as integer digits, others in the shortest form that reads back the same.
    static QString quantityText(double quantity);
};

} // namespace korvane
