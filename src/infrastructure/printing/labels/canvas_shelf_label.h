#pragma once

#include "infrastructure/printing/labels/label_data.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace korvane {

// One shelf and price label of one product, as the product label renderer passes it.
struct CanvasShelfLabelRequest
{
    LabelModel label;
    int widthMm = 50;
    int heightMm = 30;
    int gapMm = 2;
    int dpi = 203;
    int direction = 0;
    std::optional<int> printableWidthDots;
    std::optional<QString> fontFamily;
    // The shop's logo; none: the program's own lockup; given but empty: the shop's name instead.
    std::optional<QByteArray> logoBytes;
    bool showBarcode = true;
    bool showBusinessName = true;
    bool showPrice = true;
    // Where the label says what it could not print as asked (a barcode left as text), for the
    // job's log; none: not said.
    QStringList *notes = nullptr;
};

// The price in whole kuruş as its lira digits grouped by "." and its two kuruş digits:
// 1234.5 gives "1.234" and "50", 12.999 gives "13" and "00".
std::pair<QString, QString> canvasShelfPriceParts(double price);
// The unit as the label prints it: "Ad." for pieces, any other unit in lower case.
QString canvasShelfUnitText(const QString &unit);

// The program's lockup (400 × 128) drawn from its vector source; null when it cannot be drawn.
QImage canvasShelfFallbackLockup();

// The TSPL of the label's one page. Throws a StateError when the page could not be drawn.
// Expects the font family resolved (see below).
QByteArray generateShelfLabelBytes(const CanvasShelfLabelRequest &request);
// As above, loading the label font first when the request names no family.
QCoro::Task<QByteArray> generateShelfLabelBytesAsync(CanvasShelfLabelRequest request);

} // namespace korvane
