/*
 * Exercises the building blocks of the report pages offscreen: currency text, the scrolling page
 * with its pull to refresh, section headers, cards and the slot that swaps widgets. The widget
 * tests build real widgets, size them through layOut or grabToPng, and then read geometry,
 * children found by object name, or counters raised by callbacks. Geometry is read after that
 * sizing step because positions mean nothing until the layout has run. Pulls are simulated by
 * sending wheel and mouse events straight to the page's viewport.
 */
#include "presentation/pages/reports/report_components.h"

#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(FormatReportCurrencyTest, WholeAmountsHaveNoDecimalsOthersTwo)
{
    // The dot groups thousands and the comma starts the decimals. Whether decimals appear is
    // decided on the amount as given: 1234 has no fraction and gives "1.234", while 0.004 has one
    // and gives "0,00" although it rounds to zero.
    const struct
    {
        double amount;
        const char *text;
    } cases[] = { { 0, "0" },
                  { 1234, "1.234" },
                  { 1234.5, "1.234,50" },
                  { 1234567.891, "1.234.567,89" },
                  { -250, "-250" },
                  // Not whole before rounding, so it keeps its decimals after it.
                  { 12.999, "13,00" },
                  { 0.004, "0,00" } };
    for (const auto &c : cases)
        EXPECT_EQ(formatReportCurrency(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

// A page with its sections laid out at `width` (shown offscreen).
void layOut(QWidget *widget, int width, int height = 600)
{
    // Child geometry is settled once the widget is shown and its pending events have run, so both
    // happen here before a test measures anything. It can be called again on a page already shown,
    // as the margin test does for 900 and then 600.
    widget->resize(width, height);
    widget->show();
    processEvents();
}

TEST(ReportScrollViewTest, SideMarginsFollowTheWidth)
{
    // 720 is the first width with the wide margin; one pixel less drops it to 12.
    EXPECT_EQ(ReportScrollView::sideMargin(720), 24);
    EXPECT_EQ(ReportScrollView::sideMargin(719), 12);
    auto *section = new QLabel(QStringLiteral("Bölüm"));
    ReportScrollView page({ section }, {});
    layOut(&page, 900);
    EXPECT_EQ(section->geometry().left(), 24);
    // The margin applies on both sides, 2 x 24 = 48, and is taken from the viewport's width.
    EXPECT_EQ(section->width(), page.viewport()->width() - 48);
    layOut(&page, 600);
    EXPECT_EQ(section->geometry().left(), 12);
}

TEST(ReportScrollViewTest, PullingDownAShortPageRefreshesUntilTheActionEnds)
{
    // The action serves as a latch: the refresh coroutine stays suspended on its signal until the
    // test triggers it, which holds the page in its refreshing state for as long as the checks
    // need. It and the counter are declared before the page, so they outlive the callback that
    // captures them by reference.
    QAction finish;
    int runs = 0;
    ReportScrollView page({ new QLabel(QStringLiteral("Kısa")) }, [&]() -> QCoro::Task<void> {
        ++runs;
        co_await qCoro(&finish, &QAction::triggered);
    });
    layOut(&page, 800);
    auto *indicator = page.findChild<QWidget *>(QStringLiteral("reportRefreshIndicator"));
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isVisible());

    // A label this short leaves nothing to scroll, so the page is already at its top and an upward
    // wheel step counts as a pull. The positive 120 in the angle delta is one upward notch in Qt's
    // units.
    const QPointF centre(page.viewport()->rect().center());
    QWheelEvent up(centre, page.viewport()->mapToGlobal(centre), {}, QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.viewport(), &up);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(page.isRefreshing());
    EXPECT_TRUE(indicator->isVisible());

    // A second pull while the first runs starts nothing.
    QWheelEvent again(centre, page.viewport()->mapToGlobal(centre), {}, QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.viewport(), &again);
    EXPECT_EQ(runs, 1);

    // Triggering the action resumes the coroutine. The end of the refresh is waited for, not
    // assumed to be complete when trigger() returns.
    finish.trigger();
    waitForState([&] { return !page.isRefreshing(); });
    EXPECT_FALSE(indicator->isVisible());
}

TEST(ReportScrollViewTest, DraggingTheTopOfThePageDownBy64Refreshes)
{
    int runs = 0;
    ReportScrollView page({ new QLabel(QStringLiteral("Kısa")) }, [&]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    layOut(&page, 800);
    QWidget *viewport = page.viewport();
    // Sends one mouse event at a fixed x of 400. Qt reports no causing button for a move, so the
    // held button travels in the separate buttons argument, and that is what tells a drag from a
    // plain move.
    const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPointF at(400, y);
        QMouseEvent event(type, at, viewport->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, 300, Qt::LeftButton);
    // The drag started at y 300, so 363 is a pull of 63, one short of the limit, and 364 reaches
    // 64 exactly.
    send(QEvent::MouseMove, 363, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    send(QEvent::MouseMove, 364, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    send(QEvent::MouseButtonRelease, 364, Qt::NoButton);
    // The refresh has to be over before the last move; otherwise a running refresh could be what
    // keeps the count at 1, and the missing button would not be tested.
    waitForState([&] { return !page.isRefreshing(); });
    // A move without the button held pulls nothing.
    send(QEvent::MouseMove, 500, Qt::NoButton);
    EXPECT_EQ(runs, 1);
}

TEST(ReportSectionHeaderTest, ThePillStandsBesideFrom560AndUnderBelow)
{
    auto *pill = new ReportPill(QStringLiteral("12 gün"), QStringLiteral("calendar"),
                                ReportColors::green());
    ReportSectionHeader header(QStringLiteral("Günlük ciro"), QStringLiteral("Seçili dönem"),
                               QStringLiteral("Satış analizi"), QStringLiteral("bar_chart"), pill);
    // The eyebrow is upper-cased without the Turkish dotted capital.
    EXPECT_EQ(header.findChild<QLabel *>(QStringLiteral("reportEyebrow"))->text(),
              QStringLiteral("SATIŞ ANALIZI"));

    // 560 and 559 sit on either side of the switch, so one pixel of width changes the arrangement.
    // In both, QRect::right() is the last column inside the rectangle, which is why a pill flush
    // with the edge ends at width - 1.
    const QImage wide = grabToPng(&header, QSize(560, 90), QStringLiteral("report_header_pill_560"));
    EXPECT_TRUE(header.pillBeside());
    auto *title = header.findChild<QLabel *>(QStringLiteral("reportTitle"));
    EXPECT_EQ(pill->geometry().center().y() < header.height() / 2 + 10, true);
    EXPECT_GT(pill->geometry().left(), title->geometry().right());
    EXPECT_EQ(pill->geometry().right(), header.width() - 1);

    grabToPng(&header, QSize(559, 120), QStringLiteral("report_header_pill_559"));
    EXPECT_FALSE(header.pillBeside());
    // On its own line under the texts, at the right.
    EXPECT_GT(pill->geometry().top(), title->geometry().bottom());
    EXPECT_EQ(pill->geometry().right(), header.width() - 1);
}

TEST(ReportSectionHeaderTest, WithoutAPillTheTextsTakeTheWholeRow)
{
    ReportSectionHeader header(QStringLiteral("Kategori katkısı"), QStringLiteral("Paylaşım"),
                               QStringLiteral("Dağılım"), QStringLiteral("pie_chart"));
    layOut(&header, 400, 80);
    EXPECT_FALSE(header.pillBeside());
    auto *title = header.findChild<QLabel *>(QStringLiteral("reportTitle"));
    // Icon tile 40 and spacing 12: the rest of the row is the text column's.
    EXPECT_EQ(title->geometry().left(), 52);
    EXPECT_EQ(title->geometry().right(), header.width() - 1);
}

TEST(ReportMetricCardTest, ALongValueIsCutOnOneLineAndTheCardKeepsItsHeight)
{
    ReportMetricCard shortCard(QStringLiteral("Ciro"), QStringLiteral("1.234 TL"),
                               QStringLiteral("money"), ReportColors::green(),
                               QStringLiteral("12 satış"));
    const QString longValue = QStringLiteral("123.456.789.012.345,67 TL");
    ReportMetricCard longCard(QStringLiteral("Ciro"), longValue, QStringLiteral("money"),
                              ReportColors::green(), QStringLiteral("12 satış"));
    // Both cards are drawn at the short card's hinted height, so the value is the one thing that
    // differs between the two pictures.
    grabToPng(&shortCard, QSize(220, shortCard.sizeHint().height()),
              QStringLiteral("report_metric_card_short"));
    grabToPng(&longCard, QSize(220, shortCard.sizeHint().height()),
              QStringLiteral("report_metric_card_long"));
    EXPECT_EQ(shortCard.shownValue(), QStringLiteral("1.234 TL"));
    // value() keeps the full text while shownValue() is what fits on the line, ending in the
    // ellipsis character U+2026.
    EXPECT_EQ(longCard.value(), longValue);
    EXPECT_TRUE(longCard.shownValue().endsWith(QChar(0x2026))) << longCard.shownValue();
    EXPECT_EQ(longCard.sizeHint().height(), shortCard.sizeHint().height());
}

TEST(ReportCardsTest, LoadingEmptyAndErrorCardsShowWhatTheyAreGiven)
{
    ReportLoadingCard loading(300);
    grabToPng(&loading, QSize(600, 300), QStringLiteral("report_loading_card"));
    // The content area has the given height so the page does not jump when figures arrive.
    EXPECT_EQ(loading.sizeHint().height(), 300);
    EXPECT_TRUE(loading.findChild<QWidget *>(QStringLiteral("reportLoadingSpinner"))->isVisible());

    ReportEmptyState empty(QStringLiteral("trending_up"), QStringLiteral("Grafik için veri yok"),
                           QStringLiteral("Seçili dönemde tamamlanmış satış bulunamadı."));
    grabToPng(&empty, QSize(600, empty.sizeHint().height()), QStringLiteral("report_empty_state"));
    EXPECT_EQ(empty.findChild<QLabel *>(QStringLiteral("reportEmptyTitle"))->text(),
              QStringLiteral("Grafik için veri yok"));

    int retries = 0;
    // The card reports a retry through this callback; a single click has to run it exactly once.
    ReportErrorCard error(QStringLiteral("Satış eğilimi yüklenemedi."), [&] { ++retries; });
    grabToPng(&error, QSize(600, error.sizeHint().height()), QStringLiteral("report_error_card"));
    auto *retry = error.findChild<QPushButton *>(QStringLiteral("reportRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("Tekrar dene"));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
}

TEST(ReportSlotTest, ShowsOneWidgetAndDropsTheOneItReplaces)
{
    ReportSlot slot;
    // A QPointer turns null when its object is destroyed, so it can show the deletion where a raw
    // pointer would dangle.
    QPointer<QWidget> first = new ReportLoadingCard(120);
    slot.setWidget(first);
    EXPECT_EQ(slot.current(), first.data());
    slot.setWidget(new ReportErrorCard(QStringLiteral("x"), {}));
    // Objects released with deleteLater() are destroyed when their deferred delete event is
    // delivered. No event loop runs here, so those events are sent by hand before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

} // namespace
} // namespace korvane::test
