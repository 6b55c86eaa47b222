#pragma once

#include "infrastructure/printing/labels/label_data.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane {

// A product-style label for a label printer that speaks ESC/POS rather than TSPL: the shop's
// name, the brand, the product name, an underline, the price and a Code 128 barcode as text
// lines, then a cut. Synchronous and stateless.
class LabelLayoutEngine
{
public:
    static QByteArray generateLabelBytes(const LabelModel &label,
                                         bool showBarcode,
                                         bool showBusinessName,
                                         bool showPrice,
                                         int lineWidth);
    static QStringList wrapText(const QString &text, int width);

    // The widest module (2, else 1) at which the barcode, quiet zones included, fits the line
    // width of font A (12 dots a column); 0 when it does not fit even at 1, and the barcode is
    // then left out rather than sent to a printer that would drop it.
    static int barcodeModuleWidth(const QString &barcode, int lineWidth);
};

} // namespace korvane
