#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace korvane {

// The symbologies a product id is printed in.
enum class LabelSymbology {
    ean13,
    ean8,
    upcA,
    code128,
};

// A barcode laid out on whole printer dots: every module the same whole number of dots wide, so
// a scanner sees the widths the symbology defines. Stretching bars to a width in between makes
// modules of one and two dots side by side, which no scanner reads.
struct LabelBarcodePlan
{
    LabelSymbology symbology = LabelSymbology::code128;
    // What the symbol carries: the id itself, or its digits without the check digit for the
    // retail codes (the encoder and the printer add it).
    QString data;
    int modules = 0;
    // Where the bars start when the plan was made for a place on the label.
    int barsX = 0;
    int moduleDots = 0;
    // The bars, from the first bar to the last.
    int widthDots = 0;
    // The white a scanner needs on each side of the bars.
    int quietLeftDots = 0;
    int quietRightDots = 0;
    // Each bar as its first module and its width in modules.
    QList<std::pair<int, int>> barModules;

    int totalDots() const { return quietLeftDots + widthDots + quietRightDots; }
};

// EAN-13, EAN-8 or UPC-A when the id is all digits of that length with a correct check digit;
// Code 128 for any other id. A stored id need not carry a valid check digit, and a retail
// symbol of a wrong one would scan as another number or not at all.
LabelSymbology labelSymbologyFor(const QString &id);

// The narrowest module a thermal label printer prints reliably at this resolution: 0.25 mm,
// two dots at 203 dpi and three at 300.
int labelMinimumModuleDots(int dpi);

// The barcode of `id` with the widest whole-dot module of at least the minimum for the
// resolution and at most `preferredModuleDots`, that fits `availableDots` with its quiet zones.
// None when even the minimum module does not fit, or the id cannot be encoded.
std::optional<LabelBarcodePlan> planLabelBarcode(const QString &id, int dpi, double availableDots,
                                                 int preferredModuleDots = 0);

// The barcode of `id` whose bars start at the larger of `margin` and its left quiet zone and
// whose right quiet zone ends by `bound` (both from the page's left edge), with the widest
// module up to `preferredModuleDots` that does; `barsX` tells where the bars start.
std::optional<LabelBarcodePlan> planLabelBarcodeWithin(const QString &id, int dpi, double margin,
                                                       double bound, int preferredModuleDots);

// The black bars of a plan from x = 0 (the first bar), each a whole number of dots.
QList<QRectF> labelBarcodeBars(const LabelBarcodePlan &plan, double height);

// The TSPL BARCODE type of a symbology ("EAN13", "EAN8", "UPCA", "128").
QString tsplBarcodeType(LabelSymbology symbology);

} // namespace korvane
