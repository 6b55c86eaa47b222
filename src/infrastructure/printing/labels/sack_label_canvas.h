#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace korvane {

// The label stuck on one sack of a farmer's hazelnut intake.
struct HazelnutSackLabelRequest
{
    std::optional<QString> businessName;
    int copies = 1;
    QString customerName;
    int dpi = 203;
    std::optional<QString> fontFamily;
    int gapMm = 2;
    double grossKg = 0;
    double netKg = 0;
    double rendiment = 0;
    double tareKg = 0;
    int heightMm = 30;
    std::optional<int> printableWidthDots;
    QString receiptNo;
    int sackNo = 1;
    std::optional<QDateTime> timestamp; // none: the application clock's current time
    int sackCount = 1;
    std::optional<QString> warehouseName;
    int widthMm = 50;
};

// The TSPL of one sack label: one bitmap page and PRINT with the request's copies. Throws an
// ArgumentError on media too narrow for the barcode and a StateError when the page could not be
// drawn, so an empty label is never sent. Expects the font family resolved (see below).
QByteArray generateHazelnutSackLabelBytes(const HazelnutSackLabelRequest &request);

// As above, loading the label font first when the request names no family.
QCoro::Task<QByteArray> generateHazelnutSackLabelBytesAsync(HazelnutSackLabelRequest request);

} // namespace korvane
