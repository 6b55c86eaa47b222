#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// The data of one product or shelf label as it travels inside a product-label job's payload.
// Every creator passes `unit` and `origin`; the defaults only serve older payloads without them.
struct LabelModel
{
    QString productName;
    double weight = 1.0;
    double price = 0.0;
    std::optional<QString> barcode;
    QString qrData;
    QDateTime timestamp;
    std::optional<QString> batchNo;
    std::optional<QString> brand;
    QString unit = QStringLiteral("adet");
    std::optional<QString> shelfCode;
    std::optional<QString> businessName;
    QString origin = QStringLiteral("TÜRKİYE");
    std::optional<int> vat;
    std::optional<double> unitPrice;

    // All fourteen keys, absent values as null, the time as ISO-8601 text.
    Json toMap() const;
    // Throws TypeError for a missing or null required key and for a value of another kind (a
    // real under "vat" included), FormatError for a timestamp the date reader refuses. Nothing
    // else is repaired: a label that reads differently from what was stored must not print.
    static LabelModel fromMap(const Json &map);

    bool operator==(const LabelModel &) const = default;
};

} // namespace korvane
