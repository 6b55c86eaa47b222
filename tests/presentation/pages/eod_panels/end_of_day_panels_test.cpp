/*
 * Checks the end-of-day money texts, the opening balance dialog, the banknote sheet, the sales
 * tiles and the cash count panel. The tests before EodCashPanelTest call a formatter or drive a
 * single widget, with report figures made up on the spot. The EodCashPanelTest cases open the
 * whole page over a day file, because a saved count or expense has to reach the tables and come
 * back before the panel shows it. They press buttons found by object name and wait for the text or
 * notice that follows. SQL triggers make the database refuse a write, which brings out the failure
 * notices.
 */
#include "presentation/pages/eod_screen/end_of_day_screen_fixture.h"

#include "platform/clock/clock.h"
#include "presentation/pages/reports/denomination_sheet.h"
#include "presentation/pages/reports/end_of_day_cash_count_panel.h"
#include "presentation/pages/reports/end_of_day_page.h"
#include "presentation/pages/reports/end_of_day_panel_kit.h"
#include "presentation/pages/reports/end_of_day_panels.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/reports/end_of_day_providers.h"
#include "support/widget_events.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(EodMoneyTest, WritesTurkishGroupingWithoutSymbol)
{
    // Amounts are rounded to two decimals before grouping: 1750.004 gives 1.750,00 and 1234567.891
    // gives 1.234.567,89, with a dot for each three digits.
    const struct
    {
        double amount;
        const char *text;
    } cases[] = { { 1234.5, "1.234,50" }, { 0, "0,00" }, { -50, "-50,00" }, { 1750.004, "1.750,00" },
                  { 1234567.891, "1.234.567,89" } };
    for (const auto &c : cases)
        EXPECT_EQ(eodMoney(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

TEST(EodMoneyTest, AnOutgoingAmountHasAMinusUnlessItIsZero)
{
    // The sign follows the rounded amount: 0.004 rounds to zero and gets no minus, while 0.005
    // becomes 0,01 and does. An amount that is already negative keeps its one minus, so -25 does
    // not turn positive.
    const struct
    {
        double amount;
        const char *text;
    } cases[] = { { 30, "-30,00" }, { 0, "0,00" }, { -0.0, "0,00" }, { 0.004, "0,00" },
                  { -0.004, "0,00" }, { 0.005, "-0,01" }, { 1234.5, "-1.234,50" }, { -25, "-25,00" } };
    for (const auto &c : cases)
        EXPECT_EQ(eodOutgoing(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

TEST(EodAmountReadingTest, TheOpeningFloatIsReadTheTurkishWay)
{
    // A dot only groups thousands, so 1.500 is fifteen hundred and 12.5 is refused. The comma
    // takes at most two decimals, so 17,555 is refused as well. An empty field counts as zero.
    const struct
    {
        const char *typed;
        double applied; // -1: refused, the dialog stays
    } cases[] = { { "1.234,50", 1234.5 }, { "1.500", 1500 }, { "17,5", 17.5 }, { "", 0 },
                  { "12.5", -1 },         { "17,555", -1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each case, so neither typed text nor a recorded signal carries over
        // from the case before.
        EodOpeningBalanceDialog dialog(0);
        QSignalSpy applied(&dialog, &EodOpeningBalanceDialog::applied);
        QTest::keyClicks(dialog.field(), QString::fromUtf8(c.typed));
        dialog.findChild<QPushButton *>(QStringLiteral("apply"))->click();
        if (c.applied < 0) {
            // A refused text must not emit the signal at all, not even with a zero.
            EXPECT_TRUE(applied.isEmpty());
        } else {
            // Fatal on purpose, since the next line indexes the first emission.
            ASSERT_EQ(applied.size(), 1);
            EXPECT_DOUBLE_EQ(applied[0][0].toDouble(), c.applied);
        }
    }
}

TEST(EodDenominationSheetTest, NotesAndLooseChangeMakeTheTotal)
{
    DenominationSheet sheet;
    QSignalSpy transferred(&sheet, &DenominationSheet::transferred);
    // 3 x 200 + 100 + 5 + 1 + 10 makes 716; taking the ten away again leaves 706, and the loose
    // 0,50 brings it to 706,50.
    for (int i = 0; i < 3; ++i)
        sheet.findChild<QPushButton *>(QStringLiteral("plus200"))->click();
    for (int value : { 100, 5, 1, 10 })
        sheet.findChild<QPushButton *>(QStringLiteral("plus%1").arg(value))->click();
    sheet.findChild<QPushButton *>(QStringLiteral("minus10"))->click();
    sheet.findChild<QPushButton *>(QStringLiteral("minus50"))->click(); // never below zero
    EXPECT_EQ(sheet.count(50), 0);
    QTest::keyClicks(sheet.findChild<QLineEdit *>(QStringLiteral("extraField")), QStringLiteral("0,50"));
    EXPECT_DOUBLE_EQ(sheet.total(), 706.5);
    EXPECT_TRUE(sheet.findChild<QLabel *>(QStringLiteral("sheetTotal"))->text().contains(u"706,50"));
    sheet.findChild<QPushButton *>(QStringLiteral("transfer"))->click();
    ASSERT_EQ(transferred.size(), 1);
    EXPECT_DOUBLE_EQ(transferred[0][0].toDouble(), 706.5);
}

TEST(EodSalesSummaryPanelTest, FourTilesFromSixHundredOfRoomElseTwo)
{
    EodSalesSummaryPanel panel;
    // An empty report is enough here, as the number of tiles in a row depends on the width alone.
    panel.setReport(EndOfDayReport {});
    panel.show();
    // The card keeps 16 on each side, so the tiles' room is the width less 32.
    for (const auto &[width, perRow] : { std::pair { 632, 4 }, { 631, 2 }, { 900, 4 }, { 400, 2 } }) {
        // 632 leaves exactly 600 for the tiles and still gets four in a row; 631 leaves 599 and
        // drops to two.
        panel.resize(width, 300);
        // Lets pending layout events run before the row size is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.tilesPerRow(), perRow) << width;
    }
}

// The cash panel inside the real screen over a real day file: 1750 of cash sales, no float.
class EodCashPanelTest : public EndOfDayScreenTest
{
protected:
    void SetUp() override
    {
        EndOfDayScreenTest::SetUp();
        // Stored before the page opens, so that the first read already finds it.
        addSale(QStringLiteral("s1"), 1750, 1750, QStringLiteral("cash"));
        page = open();
        // A fatal failure here keeps the test body from running with panel still null.
        ASSERT_TRUE(loaded(page));
        panel = page->findChild<EodCashCountPanel *>();
        ASSERT_NE(panel, nullptr);
    }

    // Hides the two-argument labelText of the base class, which is why the call has to name that
    // class.
    QString labelText(const QString &name) const { return EndOfDayScreenTest::labelText(page, name); }

    // Null when the page has no such button; the tests use that to check that a button is absent.
    QPushButton *button(const QString &name) const { return page->findChild<QPushButton *>(name); }

    void typeCount(const QString &text)
    {
        // keyClicks adds to what the field holds, so the previous count has to go first.
        page->countedCashInput()->clear();
        QTest::keyClicks(page->countedCashInput(), text);
    }

    bool expectedShows(const QString &text)
    {
        // The label changes only after the page has read the day again, hence the wait instead of
        // a direct comparison.
        return waitUntil([&] { return labelText(QStringLiteral("expectedCash")) == text; }, 10000);
    }

    EndOfDayPage *page = nullptr;
    EodCashCountPanel *panel = nullptr;
};

TEST_F(EodCashPanelTest, TheDifferenceIsCountedMinusExpectedInWholeKurus)
{
    // With no opening float, the expected cash is just the 1750 of cash sales.
    EXPECT_EQ(labelText(QStringLiteral("expectedCash")), QStringLiteral("1.750,00 TL"));
    EXPECT_EQ(button(QStringLiteral("saveCount")), nullptr); // nothing counted yet

    // The difference is in kurus: 1700 counted against 1750 is -50 TL, so -5000. An unreadable
    // text counts as 0, which leaves the full -175000. A zero difference is written with a plus.
    const struct
    {
        const char *typed;
        qint64 cents;
        const char *text;
        const char *amount;
    } cases[] = { { "1700", -5000, "Kasa açığı var", "-50,00 TL" },
                  { "1750", 0, "Kasa tam — fark yok", "+0,00 TL" },
                  { "1800", 5000, "Kasa fazlası var", "+50,00 TL" },
                  { "1.750", 0, "Kasa tam — fark yok", "+0,00 TL" },
                  { "2.500,00", 75000, "Kasa fazlası var", "+750,00 TL" },
                  // What is no amount counts as nothing counted, never as some other amount.
                  { "1.750,004", -175000, "Kasa açığı var", "-1.750,00 TL" },
                  { "17.50", -175000, "Kasa açığı var", "-1.750,00 TL" },
                  { ",", -175000, "Kasa açığı var", "-1.750,00 TL" } };
    for (const auto &c : cases) {
        typeCount(QString::fromUtf8(c.typed));
        EXPECT_EQ(panel->differenceCents(), c.cents) << c.typed;
        EXPECT_EQ(labelText(QStringLiteral("resultText")), QString::fromUtf8(c.text)) << c.typed;
        EXPECT_EQ(labelText(QStringLiteral("resultAmount")), QString::fromUtf8(c.amount)) << c.typed;
    }
}

TEST_F(EodCashPanelTest, ADayWithoutRefundsOrExpensesShowsThemAsZeroWithoutAMinus)
{
    QStringList texts;
    // Joined with a bar, the texts of neighbouring labels cannot run together into a false
    // "-0,00", and a failure prints them all.
    for (const QLabel *label : panel->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_FALSE(texts.join(u'|').contains(u"-0,00")) << texts.join(u'|').toStdString();
    // Counts labels whose whole text matches, so neither "1.750,00 TL" nor "+0,00 TL" is among the
    // four.
    EXPECT_EQ(texts.count(QStringLiteral("0,00 TL")), 4) << texts.join(u'|').toStdString();
    EXPECT_TRUE(page->countedCashInput()->isVisibleTo(page)); // the screen's field, taken in
}

TEST_F(EodCashPanelTest, TheBanknoteCountIsSavedAndTheButtonTurnsToUpdate)
{
    panel->openDenominationSheet();
    DenominationSheet *sheet = nullptr;
    // The sheet is looked for under host, as it opens over the page and not inside the panel.
    ASSERT_TRUE(waitUntil([&] { return (sheet = host.findChild<DenominationSheet *>()) != nullptr; }));
    // 8 x 200 + 100 + 50 is 1750, the expected cash, so the difference after the transfer is 0.
    for (int i = 0; i < 8; ++i)
        sheet->findChild<QPushButton *>(QStringLiteral("plus200"))->click();
    sheet->findChild<QPushButton *>(QStringLiteral("plus100"))->click();
    sheet->findChild<QPushButton *>(QStringLiteral("plus50"))->click();
    sheet->findChild<QPushButton *>(QStringLiteral("transfer"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->countedCashInput()->text() == u"1.750,00"; }));
    EXPECT_EQ(panel->differenceCents(), 0);

    QPushButton *save = button(QStringLiteral("saveCount"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(shownText(save), QStringLiteral("Gün Sonu Kasa Sayımını Kilitle & Kaydet"));
    save->click();
    EXPECT_TRUE(noticed(QStringLiteral("Gün sonu kasa sayımı başarıyla kaydedildi.")));
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each pass instead of through save, so the check holds even if the
        // button has been replaced by then.
        QPushButton *again = button(QStringLiteral("saveCount"));
        return again && shownText(again) == QStringLiteral("Sayımı Güncelle & Kilitle");
    }, 10000));
    const EndOfDayReport stored = report();
    ASSERT_TRUE(stored.cashFlow.countedCash.has_value());
    EXPECT_DOUBLE_EQ(*stored.cashFlow.countedCash, 1750);
    EXPECT_EQ(page->countedCashInput()->text(), QStringLiteral("1.750,00"));

    // A refused write says so and leaves the stored count alone.
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_counts BEFORE UPDATE ON cash_counts "
                                   "BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    // The first save left a row, so this one is an UPDATE and the trigger aborts it. Its message
    // "kilitli" has to appear in the notice.
    typeCount(QStringLiteral("1800"));
    button(QStringLiteral("saveCount"))->click();
    ASSERT_TRUE(waitUntil([&] {
        for (const QString &text : notices())
            if (text.startsWith(QStringLiteral("Sayım kaydedilirken hata oluştu: ")) && text.contains(u"kilitli"))
                return true;
        return false;
    }, 10000));
    EXPECT_DOUBLE_EQ(*report().cashFlow.countedCash, 1750);
    // The button stays usable after the failure, so the user can try again.
    EXPECT_TRUE(button(QStringLiteral("saveCount"))->isEnabled());
}

TEST_F(EodCashPanelTest, ExpensesMoveTheExpectedCashAndAFailedDeleteSaysSo)
{
    panel->openAddExpenseDialog();
    EodAddExpenseDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = host.findChild<EodAddExpenseDialog *>()) != nullptr; }));
    dialog->submit(); // empty amount
    EXPECT_TRUE(noticed(QStringLiteral("Lütfen geçerli bir tutar girin")));
    // The refused amount left no row behind.
    EXPECT_EQ(count(QStringLiteral("cash_expenses")), 0);

    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("amount")), QStringLiteral("150,25"));
    dialog->findChild<QLineEdit *>(QStringLiteral("description"))->setText(QStringLiteral("Yurtiçi Kargo"));
    dialog->submit();
    // An expense lowers the expected cash: 1750 - 150,25 = 1599,75.
    ASSERT_TRUE(expectedShows(QStringLiteral("1.599,75 TL")));
    EXPECT_EQ(count(QStringLiteral("cash_expenses")), 1);

    QPushButton *toggle = button(QStringLiteral("expenseToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Harcamaları İncele (1)"));
    toggle->click();
    ASSERT_TRUE(page->shownReport().has_value());
    ASSERT_EQ(page->shownReport()->cashFlow.expenses.size(), 1);
    // The delete button carries the id of its expense, which is known only from the report read
    // after the save.
    const QString binName = QStringLiteral("deleteExpense_") + page->shownReport()->cashFlow.expenses[0].id;
    ASSERT_NE(button(binName), nullptr);

    // Deleting an expense updates its row, so a trigger on UPDATE is what makes it fail.
    gateway.execute(QStringLiteral("CREATE TRIGGER keep_expenses BEFORE UPDATE ON cash_expenses "
                                   "BEGIN SELECT RAISE(ABORT, 'silme yasak'); END"));
    button(binName)->click();
    ASSERT_TRUE(waitUntil([&] {
        for (const QString &text : notices())
            if (text.startsWith(QStringLiteral("Masraf silinemedi: ")) && text.contains(u"silme yasak"))
                return true;
        return false;
    }, 10000));
    EXPECT_EQ(count(QStringLiteral("cash_expenses")), 1);
    // A failed delete leaves the expected cash with the expense still taken off.
    EXPECT_EQ(labelText(QStringLiteral("expectedCash")), QStringLiteral("1.599,75 TL"));

    gateway.execute(QStringLiteral("DROP TRIGGER keep_expenses"));
    // The same button works once the trigger is gone, and the expected cash returns to 1750.
    button(binName)->click();
    ASSERT_TRUE(expectedShows(QStringLiteral("1.750,00 TL")));
    EXPECT_TRUE(report().cashFlow.expenses.isEmpty());
    // With no expense left, the toggle itself disappears.
    EXPECT_EQ(button(QStringLiteral("expenseToggle")), nullptr);
}

} // namespace
} // namespace korvane::test
