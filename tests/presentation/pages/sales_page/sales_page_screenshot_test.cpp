/*
 * Renders the counter screen to PNG files so its layouts can be judged by eye. Each test seeds the
 * shared counter and scans a fixed cart first, then steps one window through widths on both sides
 * of a layout change. The only checks are on the image size and on the picker opening and closing,
 * so a layout that looks wrong still passes.
 */
#include "presentation/pages/sales_page/sales_page_fixture.h"

#include "presentation/pages/sales/checkout_customer_bar.h"
#include "presentation/pages/sales/checkout_section.h"
#include "support/widget_screenshot.h"

#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

class SalesPageScreenshotTest : public test::SalesPageTest
{};

// The counter with a cart of a piece line and a weighed line at each width the layout changes
// at, to be looked at.
TEST_F(SalesPageScreenshotTest, TheCounterAtEachWidth)
{
    seedCounter();
    openCounter();
    scanTwoMilksAndCheese();
    struct Shot
    {
        QSize size;
        bool cartTab;
    };
    for (const Shot &s : { Shot { { 1366, 768 }, false }, { { 900, 768 }, false },
                           { { 899, 768 }, false }, { { 899, 768 }, true },
                           { { 600, 800 }, false }, { { 599, 800 }, true },
                           { { 390, 844 }, false }, { { 390, 844 }, true } }) {
        // The signal stands in for a tap and is sent only when the tab has to change. It goes out
        // before the grab resizes the window, so the tab is switched at the previous shot's size.
        if (page->tabBar()->currentIndex() != int(s.cartTab))
            Q_EMIT page->tabBar()->tabTapped(int(s.cartTab));
        const QImage shot = test::grabToPng(
                window.get(),
                s.size,
                QStringLiteral("sales_page_%1x%2%3")
                        .arg(s.size.width())
                        .arg(s.size.height())
                        .arg(s.cartTab ? QStringLiteral("_cart") : QString()));
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), s.size);
    }
}

// The customer picker opened from the checkout: a dialog from 600 pixels on, a sheet below.
TEST_F(SalesPageScreenshotTest, TheCustomerPickerAsADialogAndAsASheet)
{
    seedCounter();
    openCounter();
    scanTwoMilksAndCheese();
    // Both widths used here are under 900 pixels, where the checkout is behind the second tab.
    Q_EMIT page->tabBar()->tabTapped(1);
    for (const int width : { 600, 599 }) {
        window->resize(width, 800);
        processEvents();
        page->checkout()->customerBar()->selectChip()->click();
        CustomerSelectionSheet *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = window->findChild<CustomerSelectionSheet *>()); }));
        test::grabToPng(window.get(),
                        QSize(width, 800),
                        QStringLiteral("sales_page_customer_picker_%1").arg(width));
        // The picker must be gone before the next width, or findChild could return the old one.
        picker->closeButton()->click();
        ASSERT_TRUE(closed<CustomerSelectionSheet>());
    }
}

} // namespace
} // namespace korvane
