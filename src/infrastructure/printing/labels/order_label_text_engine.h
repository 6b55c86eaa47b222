#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The data and media of one order's package label for the text-command engine.
struct OrderLabelTextInput
{
    bool autoDetectGap = false;
    int copies = 1;
    QString customerName;
    std::optional<QString> customerPhone;
    int direction = 0;
    int dpi = 203;
    double debtAmount = 0;
    double quantity = 1; // of the single line made when no lines are given
    int gapMm = 2;
    int heightMm = 40;
    // Each with "product_name" or "name", "quantity", "unit_price" or "unitPrice", "total" or
    // "line_total".
    std::optional<QList<Json>> items;
    std::optional<int> itemsCount;
    std::optional<QString> note;
    QString orderNo;
    bool paginate = true;
    QString paymentStatus;
    std::optional<int> printableWidthDots;
    QString productName; // of the single line made when no lines are given
    bool showCustomerName = true;
    bool showDate = true;
    bool showItemsCount = true;
    bool showOrderNo = true;
    bool showTotalAmount = true;
    std::optional<QDateTime> createdAt;
    std::optional<double> totalAmount;
    int widthMm = 50;
};

// An order's package label in the printer's own text, bar and QR commands: a header (number, date,
// phone), the customer and their debt, the order's lines and a footer with the QR code of the
// number, the payment status, the note and the total. On continuous media, or without paging,
// one label grows to fit; on gap media with paging an order that does not fit is split into
// pages, the later ones with a short "Sip #… (k/n)" header and the last with the footer.
// Synchronous and stateless; a label it cannot lay out throws (ArgumentError for crossed
// bounds, TypeError for a line value of the wrong kind), and nothing is returned in part.
class OrderLabelTextEngine
{
public:
    static QByteArray generateOrderLabelBytes(const OrderLabelTextInput &input);
};

} // namespace korvane
