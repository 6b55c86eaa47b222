/*
 * Tests the daily revenue bar chart from its arithmetic up to the live widget. The geometry tests
 * call free functions with worked numbers for slots, bars, labels, tooltip and credit parts. The
 * paint tests draw into a transparent image through the static paint function and look at pixels,
 * and the widget tests move the pointer and follow the hovered index, the growth animation and the
 * cached frame. chartDays supplies the rows and paintedChart the reference picture that the hover
 * frames must match. Most widget checks rely on transitions being off, so that a chart stands at
 * full height at once.
 */
#include "presentation/pages/reports/revenue_bar_chart.h"

#include "presentation/pages/reports/report_components.h"
#include "presentation/widgets/kit_motion.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

namespace G = RevenueBarChartGeometry;

// `days` days from 1 March 2026 with uneven totals, a share of them on credit.
QList<DailyRevenue> chartDays(int days, double scale = 1000)
{
    QList<DailyRevenue> rows;
    for (int i = 0; i < days; ++i) {
        // The factor (1 + i * 7 % 11) runs through 1 to 11 in mixed order over eleven days, so
        // neighbouring bars differ and no total is zero. With the default scale, day 0 gives 1000
        // * 1 / 6 = 166.67 and day 3 the maximum, 1000 * 11 / 6 = 1833.33, of which 40 percent is
        // on credit.
        const double total = scale * (1 + (i * 7) % 11) / 6.0;
        rows.append({ QDateTime(QDate(2026, 3, 1).addDays(i), QTime(0, 0)), total, 3 + i % 9,
                      i % 3 == 0 ? total * 0.4 : 0 });
    }
    return rows;
}

TEST(RevenueBarChartGeometryTest, SlotsAndBarsAreClampedBetween4And48)
{
    // The plot starts at 48 and ends 8 before the right edge, so a slot is (width - 56) / count. A
    // bar is its slot less 8, held between 4 and 48, and starts 4 into the slot. For 456 and 10
    // days the slot is 40 and the bar 32, and day 3 starts at 48 + 3 * 40 + 4 = 172.
    const struct
    {
        qreal width;
        int count;
        qreal slot;
        qreal bar;
        int index;
        qreal left;
    } cases[] = {
        { 456, 1, 400, 48, 0, 52 },    // one day: capped, at the slot's left plus 4
        { 456, 5, 80, 48, 2, 212 },    // capped, not centred
        { 456, 10, 40, 32, 3, 172 },
        { 456, 100, 4, 4, 99, 448 },   // slot under 12: never thinner than 4
        { 756, 92, 700.0 / 92, 4, 0, 52 },
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(G::slotWidth(c.width, c.count), c.slot) << c.count;
        EXPECT_DOUBLE_EQ(G::barWidth(c.width, c.count), c.bar) << c.count;
        EXPECT_DOUBLE_EQ(G::barLeft(c.width, c.count, c.index), c.left) << c.count;
    }
    // 36 below the baseline and 12 above the plot are kept free: 270 - 36 = 234, and 234 - 12 =
    // 222.
    EXPECT_DOUBLE_EQ(G::baseline(270), 234);
    EXPECT_DOUBLE_EQ(G::plotHeight(270), 222);
}

TEST(RevenueBarChartGeometryTest, TheHoveredDayIsTheSlotUnderThePointer)
{
    // With ten slots of 40 the plot covers 48 up to but not including 448. A slot owns its left
    // edge: 87.9 is still day 0 and 88 is day 1.
    const struct
    {
        qreal x;
        std::optional<int> index;
    } cases[] = { { 20, std::nullopt }, { 47.9, std::nullopt }, { 48, 0 }, { 87.9, 0 }, { 88, 1 },
                  { 447.9, 9 }, { 448, std::nullopt }, { 455, std::nullopt } };
    for (const auto &c : cases)
        EXPECT_EQ(G::hoverIndex(c.x, 456, 10), c.index) << c.x;
    // Without rows there is no slot to divide by, and the answer is no day.
    EXPECT_EQ(G::hoverIndex(100, 456, 0), std::nullopt);
}

TEST(RevenueBarChartGeometryTest, DaysAreLabelledByTheNumberOfRows)
{
    const QDateTime day(QDate(2026, 3, 7), QTime(0, 0));
    // Collects the indexes that get a label at all. The same date is passed for each index, since
    // what matters here is which positions are chosen: every one up to 10 rows, every fifth up to
    // 31, every seventh beyond. The middle range prints the day alone, the others day and month.
    const auto labelled = [&](int count) {
        QList<int> indexes;
        for (int i = 0; i < count; ++i)
            if (G::dayLabel(count, i, day))
                indexes.append(i);
        return indexes;
    };
    EXPECT_EQ(labelled(10).size(), 10);
    EXPECT_EQ(G::dayLabel(10, 9, day), QStringLiteral("07.03"));
    EXPECT_EQ(G::dayLabel(1, 0, day), QStringLiteral("07.03"));
    EXPECT_EQ(labelled(11), (QList<int> { 0, 5, 10 }));
    EXPECT_EQ(labelled(31), (QList<int> { 0, 5, 10, 15, 20, 25, 30 }));
    EXPECT_EQ(G::dayLabel(31, 5, day), QStringLiteral("07"));
    EXPECT_EQ(labelled(32), (QList<int> { 0, 7, 14, 21, 28 }));
    EXPECT_EQ(G::dayLabel(32, 7, day), QStringLiteral("07.03"));
}

TEST(RevenueBarChartGeometryTest, TheTooltipStaysBetween48AndTheRightEdge)
{
    const struct
    {
        qreal centre;
        qreal left;
    } cases[] = { { 50, 48 }, { 200, 174 }, { 440, 396 } };
    // The box is the text size plus 12 by 8, so 40 x 30 becomes 52 x 38, and it ends 4 above the
    // bar's top. It is centred first and then held inside the plot: centre 200 gives 200 - 26 =
    // 174, centre 50 would give 24 and is moved to 48, and centre 440 would give 414 and is moved
    // to 456 - 8 - 52 = 396.
    for (const auto &c : cases) {
        const QRectF box = G::tooltipBox(QSizeF(40, 30), c.centre, 100, 456);
        EXPECT_DOUBLE_EQ(box.left(), c.left) << c.centre;
        EXPECT_DOUBLE_EQ(box.width(), 52);
        EXPECT_DOUBLE_EQ(box.height(), 38);
        EXPECT_DOUBLE_EQ(box.bottom(), 96);
    }
    // Over the tallest bar (its top at 12) the box stays on the canvas.
    EXPECT_DOUBLE_EQ(G::tooltipBox(QSizeF(40, 30), 200, 12, 456).top(), 0);
    const DailyRevenue row { QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 12400, 7, 0 };
    EXPECT_EQ(G::tooltipText(row), QStringLiteral("12K TL\n7 satış"));
}

TEST(RevenueBarChartGeometryTest, TheCreditPartNeverOutgrowsItsBar)
{
    // With a chart maximum of 200 and a plot of 222, a total of 100 makes a bar of 111. Credit of
    // 50 takes half of it, 55.5, and credit of 200 is capped at the full 111. Progress scales the
    // result, and a zero total or a negative debt gives no height.
    const struct
    {
        double debt;
        double total;
        qreal progress;
        qreal height;
    } cases[] = { { 50, 100, 1, 55.5 }, { 200, 100, 1, 111 }, { 200, 100, 0.5, 55.5 },
                  { 50, 0, 1, 0 }, { 0, 100, 1, 0 }, { -5, 100, 1, 0 } };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(G::creditHeight(c.debt, c.total, 200, 222, c.progress), c.height)
                << c.debt << " / " << c.total;
    EXPECT_DOUBLE_EQ(G::barHeight(100, 200, 222, 0.5), 55.5);
    EXPECT_DOUBLE_EQ(G::maximum({}), 0);
}

TEST(RevenueBarChartAmountTest, ThousandsAndMillionsAreShortened)
{
    // The unit is picked from the amount before rounding: 999999 is below a million, so it is
    // shown in thousands and rounds up to "1000K", while 1000000 takes the form with one decimal.
    const struct
    {
        double amount;
        const char *text;
    } cases[] = { { 0, "0" },          { 850, "850" },     { 12400, "12K" },
                  { 1500000, "1.5M" }, { 999999, "1000K" }, { 1000000, "1.0M" } };
    for (const auto &c : cases)
        EXPECT_EQ(revenueBarChartAmount(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

QImage paintedChart(const QList<DailyRevenue> &rows,
                    std::optional<int> hovered = std::nullopt,
                    int width = 456)
{
    // The canvas starts fully transparent, so a pixel with alpha above zero was painted by the
    // chart. Progress is passed as 1.0 to get the bars at full height.
    QImage image(width, 270, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RevenueBarChart::paint(painter, image.size(), rows, 1.0, hovered);
    return image;
}

bool blankColumns(const QImage &image, int from, int to)
{
    // Both ends are inclusive, so the last column of a 456 wide image is 455.
    for (int x = from; x <= to; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

TEST(RevenueBarChartPaintTest, NothingIsPaintedWhenEveryTotalIsZero)
{
    // The rows keep their dates, counts and credit, so a blank picture comes from the totals
    // alone. The last check paints the same rows with their totals, which shows that blankness is
    // not simply the normal result.
    QList<DailyRevenue> zeros = chartDays(5);
    for (DailyRevenue &row : zeros)
        row.total = 0;
    EXPECT_TRUE(blankColumns(paintedChart(zeros), 0, 455));
    EXPECT_TRUE(blankColumns(paintedChart({}), 0, 455));
    EXPECT_FALSE(blankColumns(paintedChart(chartDays(5)), 0, 455));
}

TEST(RevenueBarChartPaintTest, AxisLabelsStayLeftOf44)
{
    // The large scale puts the axis amounts in the millions. Columns 45 to 47 are the gap between
    // the labels and the plot, which begins at 48.
    const QImage image = paintedChart(chartDays(12, 1234567));
    EXPECT_FALSE(blankColumns(image, 0, 44));
    EXPECT_TRUE(blankColumns(image, 45, 47));
}

// The bars are filled a few scanlines at a time; the pixels must be those of one fill, at the
// joins between the pieces too, for tall and low bars, thin and wide ones, with edges between
// pixels, inside a clip the painter already has and over what was painted before.
TEST(RevenueBarChartPaintTest, ARoundedRectFilledInPiecesIsOneFill)
{
    const struct
    {
        QRectF rect;
        qreal radius;
    } cases[] = {
        { QRectF(10.3, 12.6, 4, 221.4), 2 }, // a day of two years, the tallest
        { QRectF(52.7, 30.25, 5.3, 203.75), 2.65 },
        { QRectF(100, 40, 48, 194), 3 }, // edges on pixels
        { QRectF(160.5, 200.2, 13.1, 33.8), 3 },
        { QRectF(200.1, 226.9, 7, 7.1), 3 }, // low: both ends curve in one piece
        { QRectF(230.4, 0.5, 4, 1.5), 0.75 },
        { QRectF(260.2, 60.6, 120.4, 47.3), 4 }, // the tooltip's box
    };
    for (const bool clipped : { false, true }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.rect.top());
            // Draws the same scene with one of the two methods. The brush is translucent, so a
            // scanline filled twice would come out darker and a missed one lighter. The band
            // underneath checks blending over earlier content, and the faint wash at the end
            // covers the whole canvas, so a clip left narrowed or removed would change which
            // pixels it reaches.
            const auto painted = [&](bool pieces) {
                QImage image(400, 270, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillRect(QRectF(0, 100, 400, 30), QColor(0x2E, 0x7D, 0x32, 90));
                if (clipped)
                    painter.setClipRect(QRect(0, 57, 400, 120));
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0xF5, 0x9E, 0x0B, 204));
                if (pieces)
                    revenueBarChartRoundedRect(painter, c.rect, c.radius);
                else
                    painter.drawRoundedRect(c.rect, c.radius, c.radius);
                // The painter's own clip is left as it was.
                painter.fillRect(QRectF(0, 0, 400, 270), QColor(0, 0, 0, 20));
                return image;
            };
            EXPECT_EQ(painted(true), painted(false)) << (clipped ? "clipped" : "whole");
        }
    }
}

TEST(RevenueBarChartTest, WithoutRowsItShowsVeriYokInALowerBox)
{
    RevenueBarChart empty;
    grabToPng(&empty, QSize(600, 230), QStringLiteral("revenue_bar_chart_empty"));
    EXPECT_EQ(empty.height(), 230);
    RevenueBarChart chart(chartDays(3));
    EXPECT_EQ(chart.height(), 270);
}

TEST(RevenueBarChartTest, NewFiguresGrowAgainButACopyOfTheSameListDoesNot)
{
    // Growth can be watched only while transitions are on. They are switched off again at the end
    // because the setting outlives this test, and the hover frame test expects progress 1.0 right
    // after the first events.
    KitMotion::setTransitionsEnabled(true);
    const QList<DailyRevenue> rows = chartDays(4);
    RevenueBarChart chart(rows);
    EXPECT_EQ(chart.progress(), 0.0);
    waitForState([&] { return chart.progress() == 1.0; });
    // Copying a QList shares its storage. The chart takes this copy as the list it already shows,
    // whereas chartDays(4) below builds equal values in new storage and starts the growth again,
    // so equal content alone does not count as the same figures.
    const QList<DailyRevenue> copy = rows;
    chart.setRows(copy);
    EXPECT_EQ(chart.progress(), 1.0);
    chart.setRows(chartDays(4));
    EXPECT_EQ(chart.progress(), 0.0);
    KitMotion::setTransitionsEnabled(false);
}

TEST(RevenueBarChartTest, ThePointerHoversTheBarUnderItAndLeavingClearsIt)
{
    QWidget host;
    auto *box = new QVBoxLayout(&host);
    // The bottom margin leaves a 40 pixel strip of the host under the 270 high chart, which gives
    // the pointer somewhere to go outside the chart but inside the window.
    box->setContentsMargins(0, 0, 0, 40);
    auto *chart = new RevenueBarChart(chartDays(10));
    box->addWidget(chart);
    host.resize(456, 310);
    host.show();
    processEvents();
    ASSERT_EQ(chart->width(), 456);
    const QImage before = chart->grab().toImage();

    // The slots are 40 wide here, so x 100 is (100 - 48) / 40 = 1.3, day 1; 447 falls in day 9 and
    // 300 in day 6.
    QTest::mouseMove(chart, QPoint(100, 150));
    EXPECT_EQ(chart->hoveredIndex(), 1);
    QTest::mouseMove(chart, QPoint(447, 150));
    EXPECT_EQ(chart->hoveredIndex(), 9);
    const QImage hovered = chart->grab().toImage();
    EXPECT_NE(hovered, before);
    // Left of the plot: no bar.
    QTest::mouseMove(chart, QPoint(20, 150));
    EXPECT_EQ(chart->hoveredIndex(), std::nullopt);
    QTest::mouseMove(chart, QPoint(300, 150));
    EXPECT_EQ(chart->hoveredIndex(), 6);
    // Out of the chart altogether.
    QTest::mouseMove(&host, QPoint(300, 300));
    processEvents();
    EXPECT_EQ(chart->hoveredIndex(), std::nullopt);
    // A tap does nothing.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(chart->rows().size(), 10);
}

// The chart keeps its frame and paints anew only the hovered bar's column: whatever bar the
// pointer is over, the frame must be the pixels a whole paint gives, neighbours' edges included.
TEST(RevenueBarChartTest, AHoverFrameIsTheWholePaintOfThatBar)
{
    // Widths and counts that put the bars' edges between pixels.
    for (const int days : { 10, 31, 200 }) {
        SCOPED_TRACE(days);
        const QList<DailyRevenue> rows = chartDays(days, 18000);
        // At width 461 the plot is 405 wide, giving slots of 40.5 for 10 days and 2.025 for 200.
        // In the last case the bars, never thinner than 4, overlap their neighbours, so repainting
        // one column has to restore parts of several bars.
        RevenueBarChart chart(rows);
        chart.resize(461, 270);
        chart.show();
        processEvents();
        ASSERT_EQ(chart.progress(), 1.0);
        for (const int x : { 60, 61, 62, 200, 201, 444, 452 }) {
            QTest::mouseMove(&chart, QPoint(x, 150));
            SCOPED_TRACE(x);
            ASSERT_TRUE(chart.hoveredIndex());
            // QImage comparison takes the pixel format into account, so the frame is converted to
            // the format paintedChart uses.
            EXPECT_EQ(chart.frame().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      paintedChart(rows, chart.hoveredIndex(), 461));
        }
        // Leaving the plot must bring back the frame without any trace of the last highlight or
        // tooltip.
        QTest::mouseMove(&chart, QPoint(20, 150));
        EXPECT_EQ(chart.frame().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  paintedChart(rows, std::nullopt, 461));
    }
}

TEST(RevenueBarChartTest, Screenshots)
{
    // 10 and 11, 31 and 32 lie on either side of the changes in day labelling; 1 and 92 show the
    // widest and the thinnest bars. The longer ranges use a scale that brings amounts in the
    // millions.
    for (const int days : { 1, 10, 11, 31, 32, 92 }) {
        ReportPanel panel(new RevenueBarChart(chartDays(days, days > 31 ? 1400000 : 18000)));
        grabToPng(&panel, QSize(900, 306), QStringLiteral("revenue_bar_chart_%1_days").arg(days));
    }
    // A hovered bar near each end, its tooltip kept inside the plot, and the tallest one.
    for (const int index : { 0, 14, 30 }) {
        auto *chart = new RevenueBarChart(chartDays(31, 18000));
        ReportPanel panel(chart);
        // This first grab lays the panel out, since barLeft needs the chart's final width. The
        // grab after the hover writes to the same name and replaces this picture.
        grabToPng(&panel, QSize(900, 306), QStringLiteral("revenue_bar_chart_hover_%1").arg(index));
        // Two pixels into the bar is inside even the thinnest one. Index 14 is among the tallest,
        // because 14 * 7 % 11 = 10 gives the largest factor.
        const qreal x = G::barLeft(chart->width(), 31, index) + 2;
        QTest::mouseMove(chart, QPoint(int(x), 200));
        ASSERT_EQ(chart->hoveredIndex(), index);
        grabToPng(&panel, QSize(900, 306), QStringLiteral("revenue_bar_chart_hover_%1").arg(index));
    }
}

} // namespace
} // namespace korvane::test
