#pragma once

#include "domain/models/product_entity.h"
#include "domain/services/scale_barcode_parser.h"
#include "presentation/widgets/app_notification.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvane {

// The shell's bottom-bar branch of the counter sale screen.
inline constexpr int salesShellIndex = 1;

// Whether the counter sale screen takes a keyboard-wedge scan now: only while it is shown, its
// branch is the one in front and nothing (a dialog, a sheet, another page) covers it.
bool counterTakesBarcodeScan(bool screenShown, bool coveredByDialog, int activeShellIndex);

// The weight label a scanned code stands for, when the counter may trust it: a label whose check
// digit is wrong or whose weight is zero is none, and the code goes to the ordinary lookup.
std::optional<ScaleBarcodeResult> counterWeightLabel(const QString &code);

// What the counter does with a weight label once its item code found `product`.
struct WeightLabelEntry
{
    enum class Action { addWeighed, addOnePiece, refuseBelowMinimum };

    Action action = Action::refuseBelowMinimum;
    // The weight to add for `addWeighed`; the label's weight otherwise.
    qint64 grams = 0;
    AppNotification notice;
};

// A weighed product takes the label's grams unless they are below its minimum weight (checked
// here so the cart never refuses it); a piece product takes one unit and ignores the weight.
WeightLabelEntry weightLabelEntry(const ScaleBarcodeResult &label, const ProductEntity &product);

// Camera scanning is not offered on this desktop program: tells the user to use a USB scanner or
// the keyboard. `onScanned` is never called.
class BarcodeScannerDialog
{
public:
    static inline const QString cameraNotice = QStringLiteral(
            "Kamera ile tarama mobil cihazlarda desteklenmektedir. Lütfen USB barkod okuyucunuzu "
            "veya klavyeyi kullanın.");

    static void show(const std::function<void(const QString &)> &onScanned = {});
};

} // namespace korvane
