/*
 * Takes one picture of the counter per entry in a table of window sizes, for a person to look at,
 * with a few checks on the way. A single cart is filled once through scans and taps and then kept
 * while the same window is resized from shot to shot. Whatever a shot opens, the split payment or
 * the customer picker, is closed again before the next one, since the next resize starts from the
 * state left behind.
 */
#include "presentation/pages/sale_e2e/sale_e2e_fixture.h"

#include "presentation/pages/sales/checkout_customer_bar.h"
#include "presentation/pages/sales/sales_tab_bar.h"

#include <QToolButton>

namespace korvane::test {
namespace {

// The counter inside the program's window with a shop's everyday cart and a discount, at each
// width its layout changes at (the mixed payment open once, the customer picker as a dialog and
// as a sheet), to be looked at.
TEST_F(SaleE2eTest, TheCounterInTheProgramsWindowAtEachWidth)
{
    seedCounter();
    openProgram();
    for (int i = 0; i < 3; ++i)
        scanKeys(QStringLiteral("8690000000035"));
    scanKeys(weightLabel("00042", 1250));
    // Too short for the scanner: the loaf is tapped.
    tapProduct(QStringLiteral("77"));
    tapProduct(QStringLiteral("77"));
    scanKeys(QStringLiteral("12345"));
    flow->setDiscount(10.0);
    processEvents();
    // Notices from the scans would otherwise lie over the screen in the pictures.
    takeShown();

    struct Shot
    {
        QSize size;
        bool cartTab;
        bool mixed;
        bool picker;
    };
    const Shot shots[] = {
        { { 1366, 768 }, false, false, false }, { { 1366, 768 }, false, true, false },
        { { 900, 768 }, false, false, false },  { { 899, 768 }, false, false, false },
        { { 899, 768 }, true, false, false },   { { 600, 800 }, true, false, true },
        { { 599, 800 }, true, false, true },    { { 390, 844 }, false, false, false },
        { { 390, 844 }, true, false, false },
    };
    for (const Shot &s : shots) {
        program->resize(s.size);
        processEvents();
        // The tab bar matters only in the one-pane layout. Index 1 is the cart, so `cartTab`
        // converts straight to the index, and the signal stands in for a tap.
        if (!page->isTwoPane() && page->tabBar()->currentIndex() != int(s.cartTab))
            Q_EMIT page->tabBar()->tabTapped(int(s.cartTab));
        // Measured after the resize and before the split opens, so it is the height to return to.
        const int singleRowHeight = page->checkout()->height();
        if (s.mixed)
            press(page->checkout()->mixButton());
        if (s.picker)
            page->checkout()->customerBar()->selectChip()->click();
        processEvents();
        const QString name = QStringLiteral("sale_e2e_%1x%2%3%4%5")
                                     .arg(s.size.width())
                                     .arg(s.size.height())
                                     .arg(s.cartTab ? QStringLiteral("_cart") : QString())
                                     .arg(s.mixed ? QStringLiteral("_mixed") : QString())
                                     .arg(s.picker ? QStringLiteral("_picker") : QString());
        const QImage shot = grabToPng(program.get(), s.size, name);
        // The picture is in device pixels: at a ratio of 2, a 390x844 window gives 780x1688.
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), s.size) << name.toStdString();
        if (s.mixed) {
            press(page->checkout()->karmaCancelButton());
            processEvents();
            EXPECT_EQ(page->checkout()->height(), singleRowHeight)
                    << "the section shrinks back once the split closes";
        }
        if (s.picker) {
            CustomerSelectionSheet *picker = overlay<CustomerSelectionSheet>();
            ASSERT_TRUE(picker);
            picker->closeButton()->click();
            processEvents();
        }
    }
}

} // namespace
} // namespace korvane::test
