#pragma once

#include "infrastructure/printing/labels/label_media.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// What the order label renderer knows of an order before it picks the page: the content is laid
// out once, as one page, to learn how large it is.
struct OrderContentRequest
{
    QString customerName;
    std::optional<QString> customerPhone;
    std::optional<QString> fontFamily;
    QString fontSize = QStringLiteral("Orta");
    std::optional<Json> items;
    MediaProfile media;
    double discountAmount = 0;
    double previousDebt = 0;
    double quantity = 1;
    std::optional<QString> note;
    QString orderNo;
    QString paymentStatus;
    QString productName;
    std::optional<QString> qrData;
    bool showCustomerName = true;
    bool showDate = true;
    bool showOrderNo = true;
    bool showQrCode = true;
    bool showTotalAmount = true;
    std::optional<QDateTime> timestamp;
    std::optional<double> totalAmount;
};

} // namespace korvane
