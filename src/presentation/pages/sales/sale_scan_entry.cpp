/*
 * Decides what a scan at the sale counter leads to: whether the counter takes it at all, whether
 * the code is a usable weight label, and what such a label means for the product found. The
 * functions only work out an answer; weightLabelEntry returns an action together with its notice,
 * and adding to the cart is left to the caller.
 */
#include "presentation/pages/sales/sale_scan_entry.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/app_notification_host.h"

#include <chrono>

namespace korvane {

namespace {

AppNotification saleScanNotice(const QString &text, const QColor &colour, int durationMs)
{
    AppNotification n;
    n.text = text;
    n.backgroundColor = colour;
    n.duration = std::chrono::milliseconds(durationMs);
    return n;
}

} // namespace

bool counterTakesBarcodeScan(bool screenShown, bool coveredByDialog, int activeShellIndex)
{
    return screenShown && !coveredByDialog && activeShellIndex == salesShellIndex;
}

std::optional<ScaleBarcodeResult> counterWeightLabel(const QString &code)
{
    // Whitespace around the scanned code is removed before it is parsed.
    auto label = ScaleBarcodeParser::tryParse(code.trimmed());
    if (!label || !label->checksumValid || label->weightGrams <= 0)
        return std::nullopt;
    return label;
}

// The product type is checked before the weight, so the minimum weight matters only for weighed
// products.
WeightLabelEntry weightLabelEntry(const ScaleBarcodeResult &label, const ProductEntity &product)
{
    WeightLabelEntry entry;
    entry.grams = label.weightGrams;
    const QString grams = QString::number(label.weightGrams);
    if (!product.isWeighed()) {
        entry.action = WeightLabelEntry::Action::addOnePiece;
        entry.notice = saleScanNotice(product.name + QStringLiteral(" sepete eklendi."),
                                      AppColors::primary,
                                      800);
    } else if (label.weightGrams < product.minimumWeightGrams) {
        // Only a weight below the minimum is refused: with a minimum of 100 grams, a label of 80
        // is turned away and one of exactly 100 is added.
        entry.action = WeightLabelEntry::Action::refuseBelowMinimum;
        entry.notice = saleScanNotice(product.name + QStringLiteral(" için okunan ağırlık (") + grams
                                              + QStringLiteral(" gr) minimum ağırlığın (")
                                              + QString::number(product.minimumWeightGrams)
                                              + QStringLiteral(" gr) altındadır."),
                                      AppColors::error,
                                      4000);
    } else {
        entry.action = WeightLabelEntry::Action::addWeighed;
        entry.notice = saleScanNotice(product.name + QStringLiteral(" (") + grams
                                              + QStringLiteral(" gr) sepete eklendi."),
                                      AppColors::primary,
                                      1000);
    }
    return entry;
}

// The callback parameter has no name because it is not used; the call ends with the notice.
void BarcodeScannerDialog::show(const std::function<void(const QString &)> &)
{
    AppNotificationHost::show(saleScanNotice(cameraNotice, AppColors::inverseSurface, 4000));
}

} // namespace korvane
