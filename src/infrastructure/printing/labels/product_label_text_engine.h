#pragma once

#include "infrastructure/printing/labels/label_data.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace korvane {

// What the product label renderer passes besides the label: the media, the printer and the
// design's choices.
struct ProductLabelTextOptions
{
    bool autoDetectGap = false;
    int direction = 0;
    int dpi = 203;
    QString fontSize = QStringLiteral("Orta"); // "Küçük", "Orta" or "Büyük"
    int gapMm = 2;
    int heightMm = 30;
    std::optional<QByteArray> logoBytes;
    std::optional<int> printableWidthDots;
    bool showBarcode = true;
    bool showBrand = true;
    bool showBusinessName = true;
    bool showPrice = true;
    bool showVat = true;
    int widthMm = 50;
    // Where the label says what it could not print as asked (a barcode left as text), for the
    // job's log; none: not said.
    QStringList *notes = nullptr;
};

// A product or price label in the printer's own text, bar and barcode commands: the logo or the
// shop's name, the brand, the product name, a bar, and below it the barcode with the
// price beside it (or the price centred without a barcode). Synchronous and stateless; a label
// it cannot lay out throws, and no partial document is returned.
class ProductLabelTextEngine
{
public:
    static QByteArray generateLabelBytes(const LabelModel &label,
                                         const ProductLabelTextOptions &options);

    // The barcode content the printer is given: allowed characters only, empty above 20.
    static QString barcodeContent(const QString &text);
    // One or two lines of at most `maxChars` characters.
    static QStringList wrapProductName(const QString &text, int maxChars);
};

} // namespace korvane
