/*
 * Drives the cash payment dialog through its keypad, chips and buttons and reads the result back
 * from its labels. Every key or chip changes the one input text, and the received amount, the
 * change or shortfall line, the selected chip and the complete button all follow from it.
 * Completing hands an amount to the caller's callback, which also decides when to close the
 * dialog. Dialogs built directly are checked mostly without an event loop, while those opened over
 * a host need waits for layout, colour changes and deletion.
 */
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/overlay_dialog.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace korvane::test {
namespace {

// Presses the keypad keys of `keys` one by one ("<" is the backspace key).
void pressKeys(CashPaymentDialog &dialog, const QString &keys)
{
    for (QChar key : keys) {
        QPushButton *button
                = dialog.keypad()->key(key == u'<' ? QStringLiteral("⌫") : QString(key));
        // A failed ASSERT leaves only this helper; the calling test goes on with the keys pressed
        // so far.
        ASSERT_NE(button, nullptr) << QString(key).toStdString();
        button->click();
    }
}

QStringList chipTexts(const CashPaymentDialog &dialog)
{
    QStringList texts;
    for (QPushButton *chip : dialog.quickCashChips())
        texts << chip->text();
    return texts;
}

TEST(CashPaymentDialogTest, QuickCashOptionsNeverEqualTheAmountDue)
{
    // The expected chips fit this rule: take the next multiple strictly above the due for 5, 10,
    // 20, 50, 100, 200 and 500, drop repeats and keep the five smallest. For 450 that gives 455,
    // 460, 460, 500, 500, 600 and 500, so only four chips remain. For 40 the first is 45, as 40
    // itself is the amount due. Zero or less gives no chips.
    const struct
    {
        double due;
        QStringList chips;
    } cases[] = {
        { 37.50, { "₺40", "₺50", "₺100", "₺200", "₺500" } },
        { 40, { "₺45", "₺50", "₺60", "₺100", "₺200" } },
        { 123.45, { "₺125", "₺130", "₺140", "₺150", "₺200" } },
        { 1234, { "₺1235", "₺1240", "₺1250", "₺1300", "₺1400" } },
        { 450, { "₺455", "₺460", "₺500", "₺600" } },
        { 0, {} },
        { -10, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.due);
        CashPaymentDialog dialog(c.due, nullptr);
        EXPECT_EQ(chipTexts(dialog), c.chips);
    }
    // Whole amounts are written without decimals, others with two and a point, whatever the
    // interface language.
    EXPECT_EQ(CashPaymentDialog::quickCashText(40), "40");
    EXPECT_EQ(CashPaymentDialog::quickCashText(12.5), "12.50");
}

TEST(CashPaymentDialogTest, KeypadKeepsTwoDecimalsAndOnePointAndShowsChangeOrShortfall)
{
    // The text is tidied while it is typed: a leading point becomes "0.", a second point and a
    // third decimal are ignored, and a zero typed first gives way to the next digit, so "05" reads
    // "5".
    const struct
    {
        QString keys;
        QString input;
        QString received;
        QString changeLine; // empty: no line shown
        // An empty input can be completed because it stands for the exact amount due, even though
        // the box shows ₺0.
        bool canComplete;
    } cases[] = {
        { "", "", "₺0", "", true },
        { ".", "0.", "₺0.", "Eksik: ₺37.50", false },
        { "..", "0.", "₺0.", "Eksik: ₺37.50", false },
        { "12.345", "12.34", "₺12.34", "Eksik: ₺25.16", false },
        { "05", "5", "₺5", "Eksik: ₺32.50", false },
        { "40", "40", "₺40", "Para Üstü: ₺2.50", true },
        { "37", "37", "₺37", "Eksik: ₺0.50", false },
        { "37.5", "37.5", "₺37.5", "Para Üstü: ₺0.00", true },
        { "400<", "40", "₺40", "Para Üstü: ₺2.50", true },
        { "4<", "", "₺0", "", true },
        { "<", "", "₺0", "", true },
        { "123456789", "123456789", "₺123456789", "Para Üstü: ₺123456751.50", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        CashPaymentDialog dialog(37.50, nullptr);
        pressKeys(dialog, c.keys);
        EXPECT_EQ(dialog.input(), c.input);
        EXPECT_EQ(dialog.receivedLabel()->text(), c.received);
        // Grey marks an empty input; any typed text, even "0.", turns the amount dark.
        EXPECT_EQ(dialog.receivedLabel()->palette().color(QPalette::WindowText),
                  c.input.isEmpty() ? QColor(0x91, 0xA0, 0x98) : QColor(0x19, 0x23, 0x1F));
        // The dialog is not shown in this test, so isVisible would be false for all its children;
        // isVisibleTo asks whether the line would show along with the dialog.
        EXPECT_EQ(dialog.changeLine()->isVisibleTo(&dialog), !c.changeLine.isEmpty());
        if (!c.changeLine.isEmpty()) {
            // The line holds received minus due: 12.34 - 37.50 is a shortfall of 25.16. A
            // difference of exactly zero counts as change, shown as ₺0.00.
            EXPECT_EQ(dialog.changeLabel()->text(), c.changeLine);
            EXPECT_EQ(dialog.changeLabel()->palette().color(QPalette::WindowText),
                      c.changeLine.contains("Eksik") ? QColor(0xDC, 0x26, 0x26)
                                                     : QColor(0x11, 0x87, 0x5D));
        }
        EXPECT_EQ(dialog.completeButton()->isEnabled(), c.canComplete);
    }
}

// The received box's look follows the input through every change: a box shown and then typed into
// is drawn as one given its amount before it was first shown.
TEST(CashPaymentDialogTest, ReceivedBoxLooksTheSameWhicheverWayItsAmountCame)
{
    // The keys take detours that end in the given input. "200<<<1" fills the box, empties it and
    // starts again, so the look must not keep anything from the longer amount or from the empty
    // state.
    const struct
    {
        QString keys;
        QString input;
    } cases[] = {
        { "1<", "" },       { "1<200<<<", "" }, { "2001<<<", "2" },
        { "1000", "1000" }, { "200<<<1", "1" }, { "37.5", "37.5" },
    };
    QWidget host;
    host.resize(1366, 768);
    host.show();
    // Grabs the received box once it has settled; a picture taken while the colour is still easing
    // would differ from the expected one by chance.
    const auto boxShot = [](CashPaymentDialog &dialog) {
        // The change line, hidden while empty, has eased into its colour.
        const QColor changeColor
                = dialog.change() >= 0 ? QColor(0x11, 0x87, 0x5D) : QColor(0xDC, 0x26, 0x26);
        EXPECT_TRUE(dialog.input().isEmpty() || waitUntil([&] {
                        return dialog.changeLabel()->palette().color(QPalette::WindowText)
                                == changeColor;
                    }));
        // Laid out at the new amount's width.
        QCoreApplication::processEvents();
        return dialog.findChild<QFrame *>(QStringLiteral("cashReceivedBox"))->grab().toImage();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        CashPaymentDialog given(37.50, nullptr);
        // The amount is set before the first show, so this dialog never passes through another
        // state on screen and serves as the reference.
        given.keypad()->setInput(c.input);
        // 360 is the width the opened dialog reaches over this host, and the wait below insists on
        // it. With another width here the two boxes would differ in size.
        given.resize(360, given.sizeHint().height());
        given.show();
        const QImage expected = boxShot(given);

        const QPointer<CashPaymentDialog> typed = CashPaymentDialog::open(&host, 37.50, nullptr);
        ASSERT_TRUE(waitUntil([&] { return typed->isVisible() && typed->width() == 360; }));
        pressKeys(*typed, c.keys);
        const QImage shot = boxShot(*typed);
        // Compared apart from the pixels, so a failure tells a layout difference from a drawing
        // one.
        EXPECT_EQ(shot.size(), expected.size());
        EXPECT_EQ(shot, expected);
        typed->dismiss();
        // The host is shared by all cases, so the closing dialog must be gone before the next one
        // opens over it.
        ASSERT_TRUE(waitUntil([&] { return typed.isNull(); }));
    }
}

TEST(CashPaymentDialogTest, CompletesWithTheReceivedAmountOrTheAmountDueWhenEmpty)
{
    // An optional tells "not called" apart from a call with any amount, zero included.
    std::optional<double> received;
    CashPaymentDialog dialog(37.50, [&](double amount) { received = amount; });
    dialog.completeButton()->click();
    EXPECT_EQ(received, 37.50) << "an empty input completes with the amount due";

    received.reset();
    pressKeys(dialog, "37");
    dialog.completeButton()->click();
    EXPECT_FALSE(received.has_value()) << "a shortfall cannot be completed";

    // The refused click left "37" in the input, so two more zeros make it 3700.
    pressKeys(dialog, "00");
    dialog.completeButton()->click();
    EXPECT_EQ(received, 3700.0) << "more than due is accepted; the change is the caller's";
}

TEST(CashPaymentDialogTest, ChipReplacesTheInputAndShowsSelected)
{
    std::optional<double> received;
    CashPaymentDialog dialog(37.50, [&](double amount) { received = amount; });
    // Something is typed first to show that the chip replaces the input; appending would give
    // "950".
    pressKeys(dialog, "9");
    const QList<QPushButton *> chips = dialog.quickCashChips();
    // For 37.50 the chips are 40, 50, 100, 200 and 500, so index 1 is ₺50.
    ASSERT_EQ(chips.size(), 5);
    chips[1]->click();
    EXPECT_EQ(dialog.input(), "50");
    EXPECT_EQ(dialog.changeLabel()->text(), "Para Üstü: ₺12.50");
    for (int i = 0; i < chips.size(); ++i)
        EXPECT_EQ(chips[i]->isChecked(), i == 1) << i;
    // Backspace turns "50" into "5"; the selection follows the input and not the last chip
    // clicked.
    pressKeys(dialog, "<");
    for (QPushButton *chip : chips)
        EXPECT_FALSE(chip->isChecked()) << "\"5\" matches no chip";
    pressKeys(dialog, "0");
    EXPECT_TRUE(chips[1]->isChecked()) << "typing a chip's amount selects it too";
    dialog.completeButton()->click();
    EXPECT_EQ(received, 50.0);
}

TEST(CashPaymentDialogTest, LongPressOnBackspaceEmptiesTheInput)
{
    CashPaymentDialog dialog(37.50, nullptr);
    dialog.show();
    pressKeys(dialog, "123.4");
    QPushButton *backspace = dialog.keypad()->key(QStringLiteral("⌫"));
    QTest::mousePress(backspace, Qt::LeftButton);
    // The button is still held down here. QTRY_COMPARE runs the event loop, which the long press
    // needs in order to take effect, until the input is empty.
    QTRY_COMPARE(dialog.input(), QString());
    QTest::mouseRelease(backspace, Qt::LeftButton);
    EXPECT_EQ(dialog.input(), QString()) << "the release after the hold removes nothing more";
    EXPECT_EQ(dialog.receivedLabel()->text(), "₺0");
    EXPECT_FALSE(dialog.changeLine()->isVisibleTo(&dialog));
}

TEST(CashPaymentDialogTest, ExactAmountShowsTheAmountThenCompletesAQuarterSecondLater)
{
    // With nothing due the exact amount is still entered as text, "0.00", so the box reads ₺0.00
    // and not the ₺0 of an empty input.
    for (double due : { 37.50, 0.0 }) {
        SCOPED_TRACE(due);
        std::optional<double> received;
        CashPaymentDialog dialog(due, [&](double amount) { received = amount; });
        EXPECT_TRUE(dialog.exactButton()->text().endsWith(due > 0 ? "₺37.50" : "₺0.00"));
        dialog.exactButton()->click();
        EXPECT_EQ(dialog.input(), due > 0 ? "37.50" : "0.00");
        EXPECT_EQ(dialog.receivedLabel()->text(), due > 0 ? "₺37.50" : "₺0.00");
        // No events have run since the click, so a delayed completion cannot have happened yet.
        EXPECT_FALSE(received.has_value()) << "not before the delay";
        QTRY_VERIFY(received.has_value());
        EXPECT_EQ(*received, due);
    }
}

// The submit action is the caller's; it closes the dialog. Closed during the exact-amount
// delay, the dialog submits nothing.
TEST(CashPaymentDialogTest, SubmitActionClosesTheDialogAndAClosedDialogSubmitsNothing)
{
    QWidget host;
    host.resize(1366, 768);
    host.show();
    int submitted = 0;
    // Declared ahead of open because the callback captures it by reference. It is read only when
    // the button is clicked, after open has returned and the pointer is set.
    QPointer<CashPaymentDialog> dialog;
    dialog = CashPaymentDialog::open(&host, 150.0, [&](double amount) {
        ++submitted;
        EXPECT_EQ(amount, 200.0);
        dialog->dismiss();
    });
    ASSERT_TRUE(dialog);
    pressKeys(*dialog, "200");
    dialog->completeButton()->click();
    EXPECT_EQ(submitted, 1);
    QTRY_VERIFY(dialog.isNull());

    dialog = CashPaymentDialog::open(&host, 150.0, [&](double) { ++submitted; });
    // Both clicks come without the event loop running in between, so the dialog is closed while
    // the delay is still pending.
    dialog->exactButton()->click();
    dialog->closeButton()->click();
    QTRY_VERIFY(dialog.isNull());
    EXPECT_EQ(submitted, 1);
}

// Every chip stands whole in the row's view: at 1366 × 768 the five chips of the widest amounts
// fit without a scroll bar; where they do not (a phone), the scroll bar lies under them.
TEST(CashPaymentDialogTest, QuickCashChipsAreNeverCoveredByTheirScrollBar)
{
    const struct
    {
        QSize size;
        double due;
        // False only drops the checks that need room for all chips; it does not demand a scroll
        // bar.
        bool fits;
        const char *shot;
    } cases[] = {
        { { 1366, 768 }, 1234, true, "cash_dialog_chips_1366" },
        { { 1366, 768 }, 37.5, true, nullptr },
        { { 1366, 768 }, 12345.67, false, nullptr },
        { { 320, 640 }, 12345.67, false, "cash_dialog_chips_320" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.due);
        QWidget host;
        host.resize(c.size);
        host.show();
        CashPaymentDialog *dialog = CashPaymentDialog::open(&host, c.due, nullptr);
        auto *row = dialog->findChild<QScrollArea *>(QStringLiteral("cashChips"));
        ASSERT_NE(row, nullptr);
        // Measured once the dialog has laid its chips out side by side (unplaced, all sit at 0).
        ASSERT_TRUE(waitUntil([&] {
            const QList<QPushButton *> chips = dialog->quickCashChips();
            return row->isVisible() && chips.size() > 1 && chips[1]->x() > chips[0]->x();
        }));
        QScrollBar *bar = row->horizontalScrollBar();
        if (c.fits)
            EXPECT_FALSE(bar->isVisible()) << "the chips fit the dialog";
        const QRect view = row->viewport()->rect();
        for (QPushButton *chip : dialog->quickCashChips()) {
            // The chip's rectangle in viewport coordinates. A chip scrolled out sideways lies
            // beyond the view's left or right edge, so in general only top and bottom are
            // compared.
            const QRect shown(chip->mapTo(row->viewport(), QPoint()), chip->size());
            EXPECT_LE(shown.bottom(), view.bottom()) << chip->text().toStdString();
            EXPECT_GE(shown.top(), view.top()) << chip->text().toStdString();
            if (c.fits)
                EXPECT_TRUE(view.contains(shown)) << chip->text().toStdString();
            // Both edges are mapped to the scroll area, because the bar lies outside the viewport
            // whose coordinates are used above.
            if (bar->isVisible())
                EXPECT_LE(chip->mapTo(row, QPoint(0, chip->height())).y(),
                          bar->mapTo(row, QPoint()).y())
                        << chip->text().toStdString();
            // Chips must scroll and not be squeezed below the width their text needs.
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
        }
        if (c.shot)
            grabToPng(&host, c.size, QString::fromLatin1(c.shot));
    }
}

TEST(CashPaymentDialogTest, Screenshots)
{
    // 600 and 599 stand on either side of the width where the dialog changes from a fixed 360 to a
    // share of the host.
    const struct
    {
        QSize size;
        QString keys;
        QString name;
    } cases[] = {
        { { 1366, 768 }, "", "cash_dialog_empty_1366" },
        { { 1366, 768 }, "200", "cash_dialog_change_1366" },
        { { 390, 844 }, "100", "cash_dialog_shortfall_390" },
        { { 600, 768 }, "", "cash_dialog_600" },
        { { 599, 768 }, "", "cash_dialog_599" },
    };
    for (const auto &c : cases) {
        QWidget host;
        host.resize(c.size);
        host.show();
        CashPaymentDialog *dialog = CashPaymentDialog::open(&host, 150.0, nullptr);
        pressKeys(*dialog, c.keys);
        const QImage image = grabToPng(&host, c.size, c.name);
        EXPECT_FALSE(image.isNull());
        // Typing does not squeeze the keypad: the card was sized with room for the change line.
        EXPECT_EQ(dialog->keypad()->height(), dialog->keypad()->sizeHint().height());
        // Below 600 the dialog takes 92 % of the host: 390 gives 358.8 and 599 gives 551.08. The
        // tolerance of 2 absorbs rounding to whole pixels.
        if (c.size.width() < 600)
            EXPECT_NEAR(dialog->width(), c.size.width() * 0.92, 2);
        else
            EXPECT_EQ(dialog->width(), 360);
    }
}

} // namespace
} // namespace korvane::test
