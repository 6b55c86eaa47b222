/*
 * Checks how scanned weight labels and live scale readings become cart entries at the sales
 * counter. Free helpers build a product and a barcode label, and table-driven cases pass them
 * through the scan gate, the label parser and the entry decision. The dialog cases share a fixture
 * that owns a manual clock and a scale state notifier: each fed reading is pushed into the
 * notifier, and the open dialog is then asked for its texts, colours and button state. A dialog
 * therefore has to exist before the readings that are meant to count towards its result. Accepting
 * or cancelling is observed through the task that opened the dialog.
 */
#include "presentation/pages/sales/live_scale_dialog.h"
#include "presentation/pages/sales/sale_scan_entry.h"

#include "config/theme/app_colors.h"
#include "platform/clock/clock.h"
#include "presentation/widgets/app_notification_host.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Action = WeightLabelEntry::Action;
using test::processEvents;
using test::waitUntil;

// `minimum` is in grams and defaults to 20, which is the limit the dialog cases weigh against.
// Names are read as UTF-8 because they hold Turkish letters.
ProductEntity scanProduct(const char *id, const char *name, double price, bool weighed, int minimum = 20)
{
    ProductEntity product;
    product.id = QString::fromUtf8(id);
    product.name = QString::fromUtf8(name);
    product.price = price;
    product.saleType = weighed ? QStringLiteral("weighed") : QStringLiteral("piece");
    product.minimumWeightGrams = minimum;
    return product;
}

// A weight label for `item` and `grams` with its right check digit (or one off it).
QString weightLabel(const char *item, int grams, bool rightCheckDigit = true)
{
    // `item` must be five digits, so that prefix, item and zero-padded grams make the twelve
    // digits an EAN-13 check digit is computed from: "12345" with 250 g gives 201234500250, and
    // check digit 0 completes the label.
    const QString first12 = QStringLiteral("20") + QString::fromLatin1(item)
            + QStringLiteral("%1").arg(grams, 5, 10, QLatin1Char('0'));
    const int check = ScaleBarcodeParser::calculateEan13CheckDigit(first12);
    // The modulo keeps the wrong digit to a single character, so 9 becomes 0 and the label still
    // has thirteen digits.
    return first12 + QString::number(rightCheckDigit ? check : (check + 1) % 10);
}

TEST(SaleScanEntryTest, TheCounterTakesScansOnlyInFrontOfItsBranchWithNothingOnTop)
{
    struct Case { bool shown; bool covered; int branch; bool takes; };
    // Each refused row differs from the accepted first row in exactly one value, so a failure
    // points at the condition that was dropped.
    const Case cases[] = {
        { true, false, 1, true },
        { true, true, 1, false },   // a dialog or sheet over the screen
        { true, false, 4, false },  // the products branch is in front
        { true, false, 0, false },
        { false, false, 1, false }, // the screen went away
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << c.covered << c.branch);
        EXPECT_EQ(counterTakesBarcodeScan(c.shown, c.covered, c.branch), c.takes);
    }
}

TEST(SaleScanEntryTest, OnlyAWeightLabelWithItsCheckDigitAndAWeightIsTrusted)
{
    // The spaces around the code check that padding from the input does not stop a label from
    // being recognised.
    const auto label = counterWeightLabel(QStringLiteral(" %1 ").arg(weightLabel("12345", 250)));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->weightGrams, 250);
    EXPECT_FALSE(label->lookupCodes.isEmpty());

    EXPECT_FALSE(counterWeightLabel(weightLabel("12345", 250, false)));
    EXPECT_FALSE(counterWeightLabel(weightLabel("12345", 0)));
    EXPECT_FALSE(counterWeightLabel(QStringLiteral("8690000000059")));
    EXPECT_FALSE(counterWeightLabel(QString()));
}

TEST(SaleScanEntryTest, AWeightLabelAddsItsWeightOrOnePieceAndRefusesLessThanTheMinimum)
{
    struct Case { ProductEntity product; int grams; Action action; const char *notice; QColor colour; int ms; };
    // The limits are the point here: 20 g equals the default minimum and is accepted, while 49 g
    // under a minimum of 50 is refused. The piece product takes a 5 g label although its minimum
    // is 20, because the minimum applies to weighed goods only.
    const Case cases[] = {
        { scanProduct("w1", "Kaşar", 120.0, true), 250, Action::addWeighed,
          "Kaşar (250 gr) sepete eklendi.", AppColors::primary, 1000 },
        { scanProduct("w1", "Kaşar", 120.0, true), 20, Action::addWeighed,
          "Kaşar (20 gr) sepete eklendi.", AppColors::primary, 1000 },
        { scanProduct("w1", "Kaşar", 120.0, true, 50), 49, Action::refuseBelowMinimum,
          "Kaşar için okunan ağırlık (49 gr) minimum ağırlığın (50 gr) altındadır.",
          AppColors::error, 4000 },
        { scanProduct("p1", "Ekmek", 10.0, false), 5, Action::addOnePiece,
          "Ekmek sepete eklendi.", AppColors::primary, 800 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice);
        const auto label = counterWeightLabel(weightLabel("00042", c.grams));
        ASSERT_TRUE(label);
        const WeightLabelEntry entry = weightLabelEntry(*label, c.product);
        EXPECT_EQ(entry.action, c.action);
        // The label's grams are kept in every outcome, including the refusal and the single piece.
        EXPECT_EQ(entry.grams, c.grams);
        EXPECT_EQ(entry.notice.text, QString::fromUtf8(c.notice));
        EXPECT_EQ(entry.notice.backgroundColor, c.colour);
        EXPECT_EQ(entry.notice.duration.count(), c.ms);
    }
}

// The dialog over a scripted scale feed, its readings stamped by a manual clock.
class LiveScaleDialogTest : public testing::Test
{
public:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Must stay below `clock`, since members are initialised in declaration order and this one is
    // built from it.
    ScopedClock scopedClock { clock };
    std::shared_ptr<StateNotifier<ScaleHardwareState>> scale =
            std::make_shared<StateNotifier<ScaleHardwareState>>(ScaleHardwareState {});
    // Number of the last reading fed; `feed` raises it first, so the first reading is 1 and no two
    // readings in a script share a number.
    qint64 sequence = 0;

    void connectScale() { scale->setState(scale->state().copyWith(std::nullopt, std::nullopt, nullptr, true)); }

    // Moves the clock 200 ms before stamping, so successive readings carry different times.
    // `ageMs` backdates the stamp: with 3000 the reading is already three seconds old when the
    // dialog receives it.
    void feed(qint64 grams, bool stable = true, bool overload = false, qint64 ageMs = 0)
    {
        clock->advanceMs(200);
        ScaleReading reading;
        reading.sequence = ++sequence;
        reading.grams = grams;
        reading.stable = stable;
        reading.overload = overload;
        reading.timestamp = clock->now().addMSecs(-ageMs);
        scale->setState(scale->state().copyWith(reading, std::nullopt, nullptr, true));
    }

    // Publishes the current state again with the same sequence number and timestamp, so the dialog
    // may redraw but has no new measurement.
    void resend() { scale->setState(scale->state()); }

    // The dialog as the counter opens it, over a screen with its notification strip; what it
    // returns lands in `returned`.
    std::optional<std::optional<qint64>> returned;
    std::unique_ptr<AppNotificationHost> notices;
    // The continuation writes to `returned` through `this`. Being declared after `returned` and
    // `notices`, the task is destroyed before them.
    std::optional<QCoro::Task<>> weighing;

    // Returns null if no dialog turns up while waiting, so callers assert on the pointer first.
    // The wait condition also assigns, which makes the last lookup the value returned.
    LiveScaleDialog *weighOverScreen(const ProductEntity &product)
    {
        auto *screen = new QWidget;
        notices = std::make_unique<AppNotificationHost>(screen);
        notices->resize(1366, 768);
        notices->show();
        weighing = LiveScaleDialog::weigh(screen, scale, product)
                           .then([this](std::optional<qint64> grams) { returned = grams; });
        LiveScaleDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = screen->findChild<LiveScaleDialog *>()); });
        return dialog;
    }

    std::unique_ptr<LiveScaleDialog> open(const ProductEntity &product,
                                          std::shared_ptr<std::optional<qint64>> result = nullptr)
    {
        // Without a slot from the caller, the dialog gets a private one that nobody reads, which
        // is enough for cases that only look at its display.
        if (!result)
            result = std::make_shared<std::optional<qint64>>();
        return std::make_unique<LiveScaleDialog>(product, scale, result);
    }
};

TEST_F(LiveScaleDialogTest, ADisconnectedScaleShowsNoWeightAndCannotAdd)
{
    const auto dialog = open(scanProduct("w1", "Kaşar", 120.0, true));
    EXPECT_EQ(dialog->weightText(), "0.000 kg");
    EXPECT_EQ(dialog->statusText(), "Terazi bağlı değil");
    EXPECT_EQ(dialog->statusColor(), AppColors::warning);
    EXPECT_EQ(dialog->priceText(), "₺120.00/kg  •  Toplam ₺0.00");
    EXPECT_FALSE(dialog->addButton()->isEnabled());
}

TEST_F(LiveScaleDialogTest, TheStatusFollowsTheWeighingAndTheScale)
{
    struct Case
    {
        const char *name;
        std::function<void(LiveScaleDialogTest &)> script;
        const char *status;
        QColor colour;
        bool canAdd;
    };
    // Stability takes three fresh, separate readings that agree and reach the minimum. 250, 260,
    // 270 drifts too far, 10 g is under 20, and one reading published three times still counts
    // once. Overload and a negative weight replace the waiting text with their own error.
    const Case cases[] = {
        { "connected, no reading", [](auto &t) { t.connectScale(); },
          "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "unstable", [](auto &t) { for (int i = 0; i < 3; ++i) t.feed(250, false); },
          "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "stable", [](auto &t) { for (int i = 0; i < 3; ++i) t.feed(250); },
          "AĞIRLIK STABİL", AppColors::primary, true },
        { "drifting", [](auto &t) { t.feed(250); t.feed(260); t.feed(270); },
          "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "below the minimum", [](auto &t) { for (int i = 0; i < 3; ++i) t.feed(10); },
          "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "stale readings", [](auto &t) { for (int i = 0; i < 3; ++i) t.feed(250, true, false, 3000); },
          "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "one reading redrawn", [](auto &t) { t.feed(250); t.resend(); t.resend(); },
          "Stabil ağırlık bekleniyor…", AppColors::warning, false },
        { "overload", [](auto &t) { t.feed(250); t.feed(99999, false, true); },
          "AŞIRI YÜK! (Ağırlığı azaltın)", AppColors::error, false },
        { "negative", [](auto &t) { t.feed(-50); },
          "SIFIRLAMA GEREKLİ (Kefeyi boşaltın / dara alın)", AppColors::error, false },
        { "recovered after zero", [](auto &t) { t.feed(-50); t.feed(0); for (int i = 0; i < 3; ++i) t.feed(400); },
          "AĞIRLIK STABİL", AppColors::primary, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a disconnected scale and a new dialog. The previous dialog died
        // with its loop iteration, so it does not see this reset; only the clock runs on.
        sequence = 0;
        scale->setState(ScaleHardwareState {});
        const auto dialog = open(scanProduct("w1", "Kaşar", 120.0, true));
        c.script(*this);
        EXPECT_EQ(dialog->statusText(), QString::fromUtf8(c.status));
        EXPECT_EQ(dialog->statusColor(), c.colour);
        EXPECT_EQ(dialog->addButton()->isEnabled(), c.canAdd);
    }
}

TEST_F(LiveScaleDialogTest, AStableWeightIsPricedAndReturnedOnce)
{
    LiveScaleDialog *dialog = weighOverScreen(scanProduct("w1", "Kaşar", 120.0, true));
    ASSERT_TRUE(dialog);
    for (int i = 0; i < 3; ++i)
        feed(250);
    // 250 g is 0.250 kg, and 0.250 × 120.00 gives the total of 30.00.
    EXPECT_EQ(dialog->weightText(), "0.250 kg");
    EXPECT_EQ(dialog->priceText(), "₺120.00/kg  •  Toplam ₺30.00");
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    // The weight arrives through the awaited task, so the result is waited for instead of being
    // read straight after the click.
    ASSERT_TRUE(waitUntil([&] { return returned.has_value(); }));
    EXPECT_EQ(*returned, 250);
}

TEST_F(LiveScaleDialogTest, CancelReturnsNothingAndAnUnstableAcceptIsRefusedWithTheScalesWords)
{
    LiveScaleDialog *dialog = weighOverScreen(scanProduct("w1", "Kaşar", 120.0, true));
    ASSERT_TRUE(dialog);
    for (int i = 0; i < 3; ++i)
        feed(10);
    // Called directly because the button is disabled at this weight and a click on it would do
    // nothing; 10 g stays under the 20 g minimum however often it repeats.
    dialog->acceptWeight();
    ASSERT_TRUE(notices->shown());
    EXPECT_EQ(notices->shown()->text, "Ağırlık stabil olmadan tartım kabul edilemez.");
    EXPECT_EQ(notices->shown()->backgroundColor, AppColors::error);
    // Gives a wrongly delivered result the chance to arrive before its absence is checked.
    processEvents();
    EXPECT_FALSE(returned.has_value());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return returned.has_value(); }));
    // The outer optional says the task finished, the inner one that no weight was taken.
    EXPECT_EQ(*returned, std::nullopt);
}

TEST(SaleScanEntryTest, TheCameraNoticeTellsTheUserToUseAScannerAndNeverScans)
{
    // The host has to be there before the call below, which is given only the callback and no
    // place to show its notice.
    AppNotificationHost notices(new QWidget);
    notices.resize(800, 600);
    notices.show();
    bool scanned = false;
    BarcodeScannerDialog::show([&](const QString &) { scanned = true; });
    ASSERT_TRUE(notices.shown());
    EXPECT_EQ(notices.shown()->text,
              "Kamera ile tarama mobil cihazlarda desteklenmektedir. Lütfen USB barkod "
              "okuyucunuzu veya klavyeyi kullanın.");
    EXPECT_EQ(notices.shown()->duration.count(), 4000);
    processEvents();
    EXPECT_FALSE(scanned);
}

TEST_F(LiveScaleDialogTest, Screenshots)
{
    const ProductEntity product = scanProduct("w1", "Kaşar Peyniri Tam Yağlı", 120.0, true);
    const auto shot = [](LiveScaleDialog *dialog, const char *name) {
        // `heightForWidth` gives -1 when a widget's height does not depend on its width, in which
        // case the size hint supplies the height.
        test::grabToPng(dialog, QSize(420, dialog->heightForWidth(420) > 0 ? dialog->heightForWidth(420)
                                                                         : dialog->sizeHint().height()),
                        QString::fromLatin1(name));
    };
    // One dialog is carried through all three pictures, so the order of feeding matters: the
    // overload is drawn over a weighing that had already become stable.
    auto dialog = open(product);
    shot(dialog.get(), "live_scale_disconnected");
    for (int i = 0; i < 3; ++i)
        feed(250);
    shot(dialog.get(), "live_scale_stable");
    feed(99999, false, true);
    shot(dialog.get(), "live_scale_overload");
}

} // namespace
} // namespace korvane
