#include "infrastructure/printing/labels/label_barcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

bool allDigits(const QString &text)
{
    return !text.isEmpty()
           && std::all_of(text.cbegin(), text.cend(),
                          [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The GS1 check digit: weights 3 and 1 from the rightmost data digit leftwards.
bool checkDigitHolds(const QString &digits)
{
    int sum = 0;
    const qsizetype data = digits.size() - 1;
    for (qsizetype i = 0; i < data; ++i) {
        const int digit = digits[data - 1 - i].unicode() - u'0';
        sum += digit * (i % 2 == 0 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == digits.back().unicode() - u'0';
}

// Quiet zones in modules: GS1's for the retail codes, ten modules for Code 128.
std::pair<int, int> quietModules(LabelSymbology symbology)
{
    switch (symbology) {
    case LabelSymbology::ean13:
        return { 11, 7 };
    case LabelSymbology::ean8:
        return { 7, 7 };
    case LabelSymbology::upcA:
        return { 9, 9 };
    case LabelSymbology::code128:
        break;
    }
    return { 10, 10 };
}

struct EncodedSymbol
{
    LabelSymbology symbology = LabelSymbology::code128;
    QString data;
    int modules = 0;
    // Each bar as its first module and its width in modules.
    QList<std::pair<int, int>> bars;
};

std::optional<EncodedSymbol> encodeSymbol(const QString &id)
{
    EncodedSymbol encoded;
    encoded.symbology = labelSymbologyFor(id);
    int zintSymbology = BARCODE_CODE128;
    switch (encoded.symbology) {
    case LabelSymbology::ean13:
    case LabelSymbology::ean8:
    case LabelSymbology::upcA:
        encoded.data = id.left(id.size() - 1);
        zintSymbology = encoded.symbology == LabelSymbology::upcA ? BARCODE_UPCA : BARCODE_EANX;
        break;
    case LabelSymbology::code128:
        encoded.data = id;
        break;
    }
    if (encoded.data.isEmpty())
        return std::nullopt;
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol)
        return std::nullopt;
    symbol->symbology = zintSymbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray data = encoded.data.toUtf8();
    bool ok = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()),
                              int(data.size()))
                      < ZINT_ERROR
              && ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR && symbol->vector
              && symbol->width > 0;
    if (ok) {
        double left = std::numeric_limits<double>::max();
        double right = 0;
        for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
            left = std::min(left, double(r->x));
            right = std::max(right, double(r->x + r->width));
        }
        // Every symbology here starts and ends with a bar, so the bars span all its modules.
        const double unit = right > left ? (right - left) / symbol->width : 0;
        ok = unit > 0;
        for (const zint_vector_rect *r = symbol->vector->rectangles; ok && r; r = r->next) {
            const int start = int(std::lround((r->x - left) / unit));
            const int width = int(std::lround(r->width / unit));
            if (width > 0)
                encoded.bars.append({ start, width });
        }
        encoded.modules = symbol->width;
    }
    ZBarcode_Delete(symbol);
    if (!ok || encoded.bars.isEmpty())
        return std::nullopt;
    return encoded;
}

} // namespace

LabelSymbology labelSymbologyFor(const QString &id)
{
    if (allDigits(id) && checkDigitHolds(id)) {
        if (id.size() == 13)
            return LabelSymbology::ean13;
        if (id.size() == 8)
            return LabelSymbology::ean8;
        if (id.size() == 12)
            return LabelSymbology::upcA;
    }
    return LabelSymbology::code128;
}

int labelMinimumModuleDots(int dpi)
{
    const int effective = dpi < 100 ? 203 : dpi;
    // A hair below a whole dot counts as that dot: 0.25 mm at 203 dpi is 1.998 dots.
    return std::max(1, int(std::ceil(0.25 * effective / 25.4 - 0.01)));
}

std::optional<LabelBarcodePlan> planLabelBarcode(const QString &id, int dpi, double availableDots,
                                                 int preferredModuleDots)
{
    const std::optional<EncodedSymbol> encoded = encodeSymbol(id);
    if (!encoded)
        return std::nullopt;
    const auto [quietLeft, quietRight] = quietModules(encoded->symbology);
    const int span = encoded->modules + quietLeft + quietRight;
    const int minimum = labelMinimumModuleDots(dpi);
    const int fitting = int(std::floor(availableDots / span + 1e-9));
    if (fitting < minimum)
        return std::nullopt;
    LabelBarcodePlan plan;
    plan.symbology = encoded->symbology;
    plan.data = encoded->data;
    plan.modules = encoded->modules;
    plan.barModules = encoded->bars;
    plan.moduleDots = std::min(fitting, std::max(minimum, preferredModuleDots));
    plan.widthDots = plan.modules * plan.moduleDots;
    plan.quietLeftDots = quietLeft * plan.moduleDots;
    plan.quietRightDots = quietRight * plan.moduleDots;
    return plan;
}

std::optional<LabelBarcodePlan> planLabelBarcodeWithin(const QString &id, int dpi, double margin,
                                                       double bound, int preferredModuleDots)
{
    const int minimum = labelMinimumModuleDots(dpi);
    for (int module = std::max(minimum, preferredModuleDots); module >= minimum; --module) {
        std::optional<LabelBarcodePlan> plan
                = planLabelBarcode(id, dpi, std::numeric_limits<int>::max() / 2, module);
        if (!plan)
            return std::nullopt;
        plan->barsX = int(std::ceil(std::max(margin, double(plan->quietLeftDots)) - 1e-9));
        if (plan->barsX + plan->widthDots + plan->quietRightDots <= bound + 1e-9)
            return plan;
    }
    return std::nullopt;
}

QList<QRectF> labelBarcodeBars(const LabelBarcodePlan &plan, double height)
{
    QList<QRectF> bars;
    for (const auto &[start, width] : plan.barModules)
        bars.append(QRectF(start * plan.moduleDots, 0, width * plan.moduleDots, height));
    return bars;
}

QString tsplBarcodeType(LabelSymbology symbology)
{
    switch (symbology) {
    case LabelSymbology::ean13:
        return QStringLiteral("EAN13");
    case LabelSymbology::ean8:
        return QStringLiteral("EAN8");
    case LabelSymbology::upcA:
        return QStringLiteral("UPCA");
    case LabelSymbology::code128:
        break;
    }
    return QStringLiteral("128");
}

} // namespace korvane
