/*
 * Drives the discount dialog with short scripted steps and reads the resulting discount and total.
 * An amount or percentage typed in the field, or a preset chip, sets one discount, held between
 * zero and the subtotal; the mode buttons only change how the field expresses it. The first tests
 * build the dialog directly, and only apply and remove report to the callback.
 * DiscountDialog::show instead opens it over a host as a coroutine that finishes when the overlay
 * closes, so those tests keep the task and wait for its end.
 */
#include "presentation/widgets/discount_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/money_field.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace korvane::test {
namespace {

// A cashier's step in the dialog: "type:<text>" types into the field, "clear" empties it by
// keys, "preset:<p>", "amount" and "percent" tap the chip or the mode segment.
void perform(DiscountDialog &dialog, const QString &step)
{
    if (step.startsWith("type:")) {
        QTest::keyClicks(dialog.field(), step.mid(5));
    } else if (step == "clear") {
        // Emptied by keyboard so that the dialog sees an edit by the user and not a text set by
        // the program.
        dialog.field()->selectAll();
        QTest::keyClick(dialog.field(), Qt::Key_Backspace);
    } else if (step.startsWith("preset:")) {
        // Chips carry the sign in front, so "preset:10" looks for "%10". A preset without a
        // matching chip clicks nothing and reports no failure here.
        const QString label = "%" + step.mid(7);
        for (QPushButton *chip : dialog.presetChips()) {
            if (chip->text() == label)
                chip->click();
        }
    } else if (step == "amount") {
        dialog.amountModeButton()->click();
    } else if (step == "percent") {
        dialog.percentageModeButton()->click();
    } else {
        // An unknown step is recorded as a failure, but only this helper returns; the test
        // continues with its next step.
        FAIL() << step.toStdString();
    }
}

TEST(DiscountDialogTest, ModesPresetsAndClamping)
{
    // 15 of 200 is 7.5 %, which the field shows as 8, yet the discount stays 15.00 until something
    // is typed. Going back to amounts likewise starts from the discount and not from the rounded
    // percentage: 12,5 returns as 12,50. Typing goes on after the text already there, so preset 10
    // followed by 0 is 100 %.
    const struct
    {
        double subtotal;
        // The discount already in force when the dialog opens; it fills the field as an amount,
        // and zero leaves the field empty.
        double current;
        std::vector<QString> steps;
        // The field keeps what was typed even when the discount is limited: 250 stays 250 while
        // only 200 is taken off, and 150 % of 200 is held at 200 as well.
        QString field;
        bool percentage;
        QString discount;
        QString total;
        // A chip is selected only in percentage mode with a matching value: preset 25 loses its
        // mark after switching to amounts, while 10 typed as a percentage selects %10.
        QString selectedPreset; // empty: none
    } cases[] = {
        { 200, 0, { "preset:10" }, "10", true, "-₺20.00", "₺180.00", "%10" },
        { 200, 0, { "type:250" }, "250", false, "-₺200.00", "₺0.00", "" },
        { 200, 0, { "percent", "type:150" }, "150", true, "-₺200.00", "₺0.00", "" },
        { 200, 0, { "type:12,5" }, "12,5", false, "-₺12.50", "₺187.50", "" },
        { 200, 0, { "type:12,555" }, "12,55", false, "-₺12.55", "₺187.45", "" },
        // A point parts thousands and is never the decimal point.
        { 2000, 0, { "type:1.500" }, "1.500", false, "-₺1500.00", "₺500.00", "" },
        { 200, 0, { "type:1.2.3" }, "1.2.3", false, "-₺0.00", "₺200.00", "" },
        { 200, 0, { "type:12.5" }, "12.5", false, "-₺0.00", "₺200.00", "" },
        { 200, 0, { "type:-5" }, "5", false, "-₺5.00", "₺195.00", "" },
        { 200, 0, { "type:." }, ".", false, "-₺0.00", "₺200.00", "" },
        // Switching the mode rewrites the field but keeps the discount until the next edit.
        { 200, 0, { "type:15", "percent" }, "8", true, "-₺15.00", "₺185.00", "" },
        { 200, 0, { "type:15", "percent", "clear", "type:10" }, "10", true, "-₺20.00",
          "₺180.00", "%10" },
        { 200, 0, { "preset:25", "amount" }, "50", false, "-₺50.00", "₺150.00", "" },
        { 200, 0, { "type:12,5", "percent", "amount" }, "12,50", false, "-₺12.50", "₺187.50", "" },
        { 200, 0, { "percent" }, "", true, "-₺0.00", "₺200.00", "" },
        { 200, 0, { "preset:10", "percent" }, "10", true, "-₺20.00", "₺180.00", "%10" },
        { 200, 0, { "preset:10", "type:0" }, "100", true, "-₺200.00", "₺0.00", "" },
        { 200, 0, { "preset:5", "preset:50" }, "50", true, "-₺100.00", "₺100.00", "%50" },
        { 200, 0, {}, "", false, "-₺0.00", "₺200.00", "" },
        { 200, 12, {}, "12", false, "-₺12.00", "₺188.00", "" },
        { 200, 12.5, {}, "12,50", false, "-₺12.50", "₺187.50", "" },
        { 10, 12, {}, "12", false, "-₺10.00", "₺0.00", "" },
        // A negative subtotal leaves nothing to discount rather than failing to open.
        { -5, 3, {}, "3", false, "-₺0.00", "₺0.00", "" },
    };
    for (const auto &c : cases) {
        // Names the case in a failure message, for example "200/0 type:15 percent".
        QString trace = QString::number(c.subtotal) + "/" + QString::number(c.current);
        for (const QString &step : c.steps)
            trace += " " + step;
        SCOPED_TRACE(trace.toStdString());
        DiscountDialog dialog(nullptr, c.current, c.subtotal);
        for (const QString &step : c.steps)
            perform(dialog, step);
        EXPECT_EQ(dialog.field()->text(), c.field);
        EXPECT_EQ(dialog.isPercentageMode(), c.percentage);
        EXPECT_EQ(dialog.percentageModeButton()->isChecked(), c.percentage);
        EXPECT_EQ(dialog.amountModeButton()->isChecked(), !c.percentage);
        EXPECT_EQ(dialog.fieldLabel()->text(), c.percentage ? "İndirim Yüzdesi" : "İndirim Tutarı");
        EXPECT_EQ(dialog.field()->suffix(), c.percentage ? "%" : "₺");
        EXPECT_EQ(dialog.discountLabel()->text(), c.discount);
        EXPECT_EQ(dialog.totalLabel()->text(), c.total);
        for (QPushButton *chip : dialog.presetChips())
            EXPECT_EQ(chip->isChecked(), chip->text() == c.selectedPreset) << chip->text().toStdString();
    }
}

TEST(DiscountDialogTest, OnlyApplyAndRemoveReachTheCaller)
{
    using Press = QAbstractButton *(*)(DiscountDialog &);
    const struct
    {
        const char *name;
        double current;
        std::vector<QString> steps;
        // A plain function pointer, so the lambdas in the table may not capture anything.
        // QAbstractButton is the common base that lets one type serve all four buttons.
        Press press;
        // std::nullopt means the callback must not run at all, unlike 0.0, which is what applying
        // an emptied field or removing the discount reports.
        std::optional<double> applied;
    } cases[] = {
        { "apply clamped", 0, { "type:250" }, [](DiscountDialog &d) -> QAbstractButton * { return d.applyButton(); }, 200.0 },
        { "apply preset", 0, { "preset:15" }, [](DiscountDialog &d) -> QAbstractButton * { return d.applyButton(); }, 30.0 },
        { "apply emptied", 20, { "clear" }, [](DiscountDialog &d) -> QAbstractButton * { return d.applyButton(); }, 0.0 },
        { "apply untouched", 20, {}, [](DiscountDialog &d) -> QAbstractButton * { return d.applyButton(); }, 20.0 },
        { "remove", 20, { "type:5" }, [](DiscountDialog &d) -> QAbstractButton * { return d.removeButton(); }, 0.0 },
        { "cancel", 20, { "type:5" }, [](DiscountDialog &d) -> QAbstractButton * { return d.cancelButton(); }, std::nullopt },
        { "close", 20, { "type:5" }, [](DiscountDialog &d) -> QAbstractButton * { return d.closeButton(); }, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<double> applied;
        int calls = 0;
        // The subtotal is 200 in every case, so 250 is applied as 200 and the 15 % preset as 30.
        DiscountDialog dialog([&](double amount) { applied = amount; ++calls; }, c.current, 200);
        for (const QString &step : c.steps)
            perform(dialog, step);
        QAbstractButton *button = c.press(dialog);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(applied, c.applied);
        // Counted as well, because a second call with the same amount would not show in the stored
        // value.
        EXPECT_EQ(calls, c.applied ? 1 : 0);
    }
    // The accessor returns null when the dialog opens with no discount, so code using the button
    // has to check for that.
    DiscountDialog none(nullptr, 0, 200);
    EXPECT_EQ(none.removeButton(), nullptr) << "no \"Kaldır\" without a discount in force";
}

// The coroutine stores only pointers, so the host, the list and the flag must live until it has
// finished. The flag is set after the overlay has closed and the awaiting code resumes.
QCoro::Task<> showDiscountRecording(QWidget *host, std::vector<double> *applied, bool *closed)
{
    co_await DiscountDialog::show(
            host, [applied](double amount) { applied->push_back(amount); }, 0, 200);
    *closed = true;
}

// Opened over a screen: the overlay closes after "Uygula" and after a tap beside the card.
TEST(DiscountDialogTest, ShowOverAScreenClosesAfterApplyAndOnATapOutside)
{
    QWidget host;
    host.resize(1366, 768);
    host.show();
    std::vector<double> applied;
    for (bool apply : { true, false }) {
        bool closed = false;
        // The body runs up to its first suspension within this call, so the dialog can be looked
        // up on the next line.
        auto running = showDiscountRecording(&host, &applied, &closed);
        auto *dialog = host.findChild<DiscountDialog *>();
        ASSERT_NE(dialog, nullptr);
        if (apply) {
            perform(*dialog, "preset:20");
            dialog->applyButton()->click();
        } else {
            // The card is centred, so the top-left corner is backdrop.
            HostOverlay *overlay = HostOverlay::containing(dialog);
            ASSERT_NE(overlay, nullptr);
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        }
        // The task can resume before the widget is destroyed. Waiting for both keeps findChild in
        // the second pass from returning the old dialog.
        QTRY_VERIFY(closed);
        QTRY_VERIFY(host.findChild<DiscountDialog *>() == nullptr);
    }
    // The list is shared by both passes: 20 % of 200 gives the single 40, and the tap outside adds
    // nothing.
    EXPECT_EQ(applied, std::vector<double>{ 40.0 });
}

TEST(DiscountDialogTest, Screenshots)
{
    const struct
    {
        QSize size;
        double current;
        std::vector<QString> steps;
        QString name;
    } cases[] = {
        { { 1366, 768 }, 0, { "preset:10" }, "discount_dialog_percent_1366" },
        { { 1366, 768 }, 15, {}, "discount_dialog_amount_1366" },
        { { 390, 844 }, 15, { "percent" }, "discount_dialog_390" },
    };
    for (const auto &c : cases) {
        QWidget host;
        host.resize(c.size);
        host.show();
        auto running = DiscountDialog::show(&host, nullptr, c.current, 200);
        auto *dialog = host.findChild<DiscountDialog *>();
        ASSERT_NE(dialog, nullptr);
        for (const QString &step : c.steps)
            perform(*dialog, step);
        EXPECT_FALSE(grabToPng(&host, c.size, c.name).isNull());
        // 400 is an upper limit on every screen size, the 1366 wide one included.
        EXPECT_LE(dialog->width(), 400);
        // Closing the dialog lets the task finish while the host still exists; the host is
        // destroyed at the end of each pass.
        dialog->cancelButton()->click();
        QTRY_VERIFY(running.isReady());
    }
}

} // namespace
} // namespace korvane::test
