/*
 * Tests the analytics tab of the reports from its arithmetic up to the whole widget. The first
 * tests call the number, trend and donut geometry functions directly with made-up rows; the next
 * ones lay out single charts with the same rows and check hovering and layout. The last group
 * builds the complete tab on a seeded database, through a container whose report repository is
 * wrapped so that reads can be counted and made to fail. Those tests wait on the event loop for
 * the two slots to change state, because the figures arrive asynchronously. Screenshots are taken
 * along the way, and in the widget tests the same call also gives the widget the size that later
 * checks depend on.
 */
#include "presentation/pages/reports/analytics_tab.h"

#include "infrastructure/report_service/report_figures_fixture.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "presentation/widgets/kit_motion.h"
#include "providers/reports/report_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane::test {
namespace {

namespace T = SalesTrendGeometry;
namespace D = CategoryDonutGeometry;

// Totals cycle every seven days through 2, 7, 5, 3, 8, 6 and 4 times the scale, so neighbouring
// days always differ and the result is the same on each run. With three days and a scale of 100
// the largest total is 700. The debt is 30 percent of the total.
QList<DailyRevenue> trendDays(int days, double scale = 1000)
{
    QList<DailyRevenue> rows;
    for (int i = 0; i < days; ++i) {
        const double total = scale * (2 + (i * 5) % 7);
        rows.append({ QDateTime(QDate(2026, 3, 1).addDays(i), QTime(0, 0)), total, 4, total * 0.3 });
    }
    return rows;
}

// Revenue falls by 450 per row and the last field, the share, by 1 from 12.5. The shares are not
// derived from the revenues and do not add up to 100, so a test can tell which of the two a widget
// reads.
QList<CategoryRevenue> categoryRows(int count)
{
    QList<CategoryRevenue> rows;
    for (int i = 0; i < count; ++i)
        rows.append({ QStringLiteral("Kategori %1").arg(i + 1), 5000.0 - i * 450, 10 - i,
                      12.5 - i });
    return rows;
}

TEST(AnalyticsCompactNumberTest, MillionsAndThousandsAreShortened)
{
    // The unit is chosen from the value before rounding, which is why 999999 stays in thousands
    // and reads "1000 B" instead of moving up to "Mn". Thousands are rounded to whole numbers, so
    // 1500 gives "2 B", while millions keep one decimal.
    const struct
    {
        double value;
        const char *text;
    } cases[] = { { 1500000, "1.5 Mn" }, { 1500, "2 B" }, { 999.4, "999" }, { 0, "0" },
                  { 1000, "1 B" }, { 999999, "1000 B" } };
    for (const auto &c : cases)
        EXPECT_EQ(analyticsCompactNumber(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(SalesTrendGeometryTest, TheValueRangeIsAFifteenthAboveTheLargestTotal)
{
    EXPECT_DOUBLE_EQ(T::yMaximum(trendDays(3, 100)), 700 * 1.15);
    // With nothing but zeros, or with no rows, the largest total gives no usable range. The
    // maximum falls back to 1, so a value can still be divided by it when it is turned into a
    // height.
    QList<DailyRevenue> zeros = trendDays(4);
    for (DailyRevenue &row : zeros)
        row.total = row.debt = 0;
    EXPECT_DOUBLE_EQ(T::yMaximum(zeros), 1);
    EXPECT_DOUBLE_EQ(T::yMaximum({}), 1);
    // Flat lines on the baseline.
    const QRectF plot = T::plot(QSizeF(500, 240));
    EXPECT_DOUBLE_EQ(T::yOf(plot, 0, 1), plot.bottom());
    // The margins follow from the numbers: 42 on the left, 10 at the top, 500 - 42 - 448 = 10 on
    // the right and 240 - 10 - 202 = 28 at the bottom.
    EXPECT_EQ(plot, QRectF(42, 10, 448, 202));
    EXPECT_EQ(T::axisValues(1), (QList<double> { 0, 1 }));
    EXPECT_EQ(T::axisValues(1150), (QList<double> { 0, 250, 500, 750, 1000 }));
    // 805 is the maximum for a largest total of 700. The top value, 800, stays below it: axis
    // values are multiples of the step and need not include the maximum itself.
    EXPECT_EQ(T::axisValues(805), (QList<double> { 0, 200, 400, 600, 800 }));
    // 500 would label 1,500 and 2,000 both "2 B".
    EXPECT_EQ(T::axisValues(2300), (QList<double> { 0, 1000, 2000 }));
    EXPECT_EQ(T::axisValues(3000000), (QList<double> { 0, 1000000, 2000000, 3000000 }));
}

TEST(SalesTrendGeometryTest, LabelsShapeAndDotsFollowTheNumberOfDays)
{
    // The cases sit on both sides of each limit: lines curve from 3 days, dots disappear above 10.
    // The expected label steps equal the count divided by 5 and rounded up, with a minimum of 1,
    // so 10 days give 2, 11 give 3 and 92 give 19.
    const struct
    {
        int count;
        int step;
        bool curved;
        bool dotted;
    } cases[] = { { 0, 1, false, true },  { 1, 1, false, true }, { 2, 1, false, true },
                  { 3, 1, true, true },   { 4, 1, true, true },  { 6, 2, true, true },
                  { 10, 2, true, true },  { 11, 3, true, false }, { 12, 3, true, false },
                  { 92, 19, true, false } };
    for (const auto &c : cases) {
        EXPECT_EQ(T::labelStep(c.count), c.step) << c.count;
        EXPECT_EQ(T::curved(c.count), c.curved) << c.count;
        EXPECT_EQ(T::dotted(c.count), c.dotted) << c.count;
    }
    const auto rows = trendDays(4);
    // A fractional axis position is rounded to the nearest row: 2.4 becomes row 2, the third of
    // March, and 2.6 becomes row 3. Positions outside the rows have no label.
    EXPECT_EQ(T::dayLabel(rows, 2.4), QStringLiteral("03.03"));
    EXPECT_EQ(T::dayLabel(rows, 2.6), QStringLiteral("04.03"));
    EXPECT_EQ(T::dayLabel(rows, -1), std::nullopt);
    EXPECT_EQ(T::dayLabel(rows, 4), std::nullopt);
}

TEST(SalesTrendGeometryTest, APointIsTouchedWithin10Horizontally)
{
    const QRectF plot(42, 10, 400, 200); // 5 days: points at 42, 142, 242, 342, 442
    const struct
    {
        // The limit is inclusive: 52 is exactly 10 from the first point and touches it, 52.5 does
        // not. The points lie 100 apart here, so the reach of two neighbours cannot overlap.
        qreal x;
        std::optional<int> index;
    } cases[] = { { 42, 0 }, { 52, 0 }, { 52.5, std::nullopt }, { 133, 1 }, { 200, std::nullopt },
                  { 450, 4 }, { 20, std::nullopt } };
    for (const auto &c : cases)
        EXPECT_EQ(T::touchedIndex(c.x, plot, 5), c.index) << c.x;
}

TEST(SalesTrendGeometryTest, CurvesNeverOvershootTheirPoints)
{
    // Sharp turns followed by a flat stretch are where a smoothed curve tends to swing past its
    // points. On the chart that would draw values below zero or above the real maximum. The
    // bounding box must therefore stay between 20 and 200.
    const QList<QPointF> points { { 0, 200 }, { 10, 20 }, { 20, 200 }, { 30, 200 }, { 40, 20 } };
    const QRectF curved = T::line(points, true).boundingRect();
    EXPECT_GE(curved.top(), 20);
    EXPECT_LE(curved.bottom(), 200);
    const QPainterPath straight = T::line(points.mid(0, 2), false);
    EXPECT_EQ(straight.elementCount(), 2);
    // QPainterPath stores one element for the starting move and three for each cubic curve, so
    // five points joined by four curves make 13. The straight line above has one move and one
    // line.
    EXPECT_EQ(T::line(points, true).elementCount(), 1 + 3 * 4);
}

TEST(CategoryDonutGeometryTest, OnlyTheFirstSixCategoriesAreShown)
{
    const auto shown = D::shown(categoryRows(9));
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown.last().name, QStringLiteral("Kategori 6"));
    const auto sections = D::sections(shown);
    ASSERT_EQ(sections.size(), 6);
    // The sweeps are shares of what is shown, not of all nine rows. The six revenues add up to
    // 23250, so the first section spans 360 * 5000 / 23250, about 77.4 degrees, and the six
    // together close the circle.
    double total = 0;
    for (const auto &category : shown)
        total += category.revenue;
    EXPECT_DOUBLE_EQ(sections.at(0).startDegrees, 0);
    EXPECT_DOUBLE_EQ(sections.at(0).sweepDegrees, 360 * 5000 / total);
    EXPECT_NEAR(sections.last().startDegrees + sections.last().sweepDegrees, 360, 1e-9);
    // A total of zero gives no sections at all, as there is nothing to divide the circle by.
    EXPECT_TRUE(D::sections({ { QStringLiteral("x"), 0, 0, 0 } }).isEmpty());
    EXPECT_EQ(D::shareText(12.5), QStringLiteral("%12.5"));
    EXPECT_EQ(D::shareText(7), QStringLiteral("%7.0"));
    EXPECT_TRUE(D::sideBySide(650));
    EXPECT_FALSE(D::sideBySide(649));
}

TEST(CategoryDonutGeometryTest, SectionsAreRingSegmentsWithGapsBetweenThem)
{
    const QPointF centre(95, 95);
    const D::Section quarter { 0, 90 }; // from twelve to three o'clock
    const QPainterPath segment = D::sectionPath(centre, quarter, true);
    const qreal middle = D::kHoleRadius + D::kThickness / 2; // 63
    // Halfway round the quarter, in the ring.
    EXPECT_TRUE(segment.contains(centre + QPointF(middle * 0.7071, -middle * 0.7071)));
    // The hole and outside the ring.
    EXPECT_FALSE(segment.contains(centre + QPointF(20, -20)));
    // This offset is about 85 from the centre and so beyond the outer edge, while the one before
    // it is about 28 away and falls in the hole. Negative y points up, towards twelve o'clock.
    EXPECT_FALSE(segment.contains(centre + QPointF(60, -60)));
    // On the boundary at twelve o'clock: in the gap, 1 from the ray on the section's side.
    EXPECT_FALSE(segment.contains(centre + QPointF(1, -middle)));
    EXPECT_TRUE(segment.contains(centre + QPointF(2, -middle)));
    // The last argument turns the gaps on. Without them the section reaches its boundary ray, so
    // the point that was in the gap a moment ago is now inside.
    EXPECT_TRUE(D::sectionPath(centre, quarter, false).contains(centre + QPointF(1, -middle)));
}

TEST(SalesTrendChartTest, HoveringNearAPointShowsItsTooltip)
{
    // The grab has to come first, because it lays the chart out at the given size and the plot
    // area is computed from the resulting size of the plot. The image taken before the mouse moves
    // is what the hover is compared with.
    SalesTrendChart chart(trendDays(5));
    grabToPng(&chart, QSize(500, 300), QStringLiteral("analytics_trend_5_days"));
    SalesTrendPlot *plot = chart.plot();
    const QRectF area = T::plot(plot->size());
    const QImage before = plot->grab().toImage();
    // 6 to the right of the third point is within the reach of 10, even after the cast drops the
    // fraction; the later move to 30 is outside it and must clear the touch. The height of 100
    // plays no part, as only the horizontal distance counts.
    QTest::mouseMove(plot, QPoint(int(T::xOf(area, 2, 5)) + 6, 100));
    EXPECT_EQ(plot->touchedIndex(), 2);
    EXPECT_NE(plot->grab().toImage(), before);
    grabToPng(&chart, QSize(500, 300), QStringLiteral("analytics_trend_hover"));
    QTest::mouseMove(plot, QPoint(int(T::xOf(area, 2, 5)) + 30, 100));
    EXPECT_EQ(plot->touchedIndex(), std::nullopt);
    // The legend wraps when the two entries do not fit one line.
    EXPECT_TRUE(chart.legendInOneRow());
    grabToPng(&chart, QSize(150, 330), QStringLiteral("analytics_trend_narrow"));
    EXPECT_FALSE(chart.legendInOneRow());
}

TEST(SalesTrendChartTest, Screenshots)
{
    // Nothing is asserted here; the images are the result. The day counts cover a lone point, the
    // straight line of two days, the first curve at 3, and 11 days, where the dots are gone. The
    // longest period uses a larger scale, with totals up to 320000.
    for (const int days : { 1, 2, 3, 11, 31, 92 }) {
        ReportPanel panel(new SalesTrendChart(trendDays(days, days > 31 ? 40000 : 1000)));
        grabToPng(&panel, QSize(900, 330), QStringLiteral("analytics_trend_%1_days").arg(days));
    }
    QList<DailyRevenue> zeros = trendDays(7);
    for (DailyRevenue &row : zeros)
        row.total = row.debt = 0;
    ReportPanel panel(new SalesTrendChart(zeros));
    grabToPng(&panel, QSize(900, 330), QStringLiteral("analytics_trend_zero"));
}

TEST(CategoryContributionTest, TheListStandsBesideTheDonutFrom650)
{
    CategoryContribution contribution(categoryRows(9));
    // The limit of 650 applies to the content inside the panel, so the padding of both sides is
    // added to reach exactly 650 and then 649.
    const int padding = 2 * ReportPanel::kChartPadding;
    grabToPng(&contribution, QSize(650 + padding, 260), QStringLiteral("analytics_donut_650"));
    EXPECT_EQ(contribution.content()->width(), 650);
    EXPECT_TRUE(contribution.sideBySide());
    EXPECT_GT(contribution.list()->geometry().left(), contribution.donut()->geometry().right());

    grabToPng(&contribution, QSize(649 + padding, 480), QStringLiteral("analytics_donut_649"));
    EXPECT_FALSE(contribution.sideBySide());
    EXPECT_GT(contribution.list()->geometry().top(), contribution.donut()->geometry().bottom());

    const auto rows = contribution.list()->findChildren<QWidget *>(QStringLiteral("categoryRow"));
    ASSERT_EQ(rows.size(), 6);
    const auto shares = contribution.list()->findChildren<QLabel *>(QStringLiteral("categoryShare"));
    // This is the share carried by the row. Computed from the revenues it would be a different
    // number, so the text shows that the list prints the given figure.
    EXPECT_EQ(shares.first()->text(), QStringLiteral("%12.5"));
    const auto revenues = contribution.list()->findChildren<QLabel *>(QStringLiteral("categoryRevenue"));
    EXPECT_EQ(revenues.first()->text(), QStringLiteral("5.000 TL"));
    EXPECT_EQ(revenues.at(1)->text(), QStringLiteral("4.550 TL"));
    EXPECT_EQ(contribution.donut()->sections().size(), 6);
}

// The real figures, counting the two the tab reads and failing them on demand.
class FailableReportRepository final : public IReportRepository
{
public:
    explicit FailableReportRepository(std::shared_ptr<IReportRepository> real)
        : m_real(std::move(real))
    { }

    // The counters rise when a read is requested, whether or not it then fails. Tests use them to
    // prove which figure was reloaded.
    int dailyReads = 0;
    int categoryReads = 0;
    bool failDaily = false;
    bool failCategories = false;

    QCoro::Task<ReportSummary> getSummary(DateRange range) override
    {
        return m_real->getSummary(range);
    }
    QCoro::Task<QList<DailyRevenue>> getDailyRevenue(DateRange range) override
    {
        ++dailyReads;
        // The flag is copied before the wait, so changing it while a read is under way affects
        // only the next one. Throwing after the real read makes the failure arrive where a result
        // would have. Set the flag before whatever triggers the read.
        const bool fail = failDaily;
        auto rows = co_await m_real->getDailyRevenue(range);
        if (fail)
            throw std::runtime_error("database is locked");
        co_return rows;
    }
    QCoro::Task<QList<ProductPerformance>> getTopProducts(DateRange range, int limit) override
    {
        return m_real->getTopProducts(range, limit);
    }
    QCoro::Task<QList<CategoryRevenue>> getCategoryRevenue(DateRange range) override
    {
        ++categoryReads;
        // Same order as for the daily figures: count, copy the flag, read, then fail or return.
        const bool fail = failCategories;
        auto rows = co_await m_real->getCategoryRevenue(range);
        if (fail)
            throw std::runtime_error("database is locked");
        co_return rows;
    }
    QCoro::Task<QList<CategoryRevenue>> getSaleCategoryRevenue(DateRange range) override
    {
        return m_real->getSaleCategoryRevenue(range);
    }
    QCoro::Task<QList<DebtAgingRow>> getDebtAging() override { return m_real->getDebtAging(); }
    QCoro::Task<std::vector<Json>> getVatBreakdown(QDateTime start, QDateTime end) override
    {
        return m_real->getVatBreakdown(start, end);
    }

private:
    std::shared_ptr<IReportRepository> m_real;
};

class AnalyticsTabTest : public ReportFiguresTest
{
protected:
    // The test keeps the wrapper under its own type while the container hands the same object out
    // as the interface. That is how flags set in a test reach the reads made by the tab.
    AnalyticsTabTest()
        : repository(std::make_shared<FailableReportRepository>(
                std::make_shared<SqliteReportRepository>(reader())))
        , container({ ownDatabase(), reportRepositoryProvider.overrideWithValue(
                                             std::shared_ptr<IReportRepository>(repository)) })
    { }

    // Three days of this month with sales in two categories, one of them partly on credit.
    void seedMonth()
    {
        addProduct(QStringLiteral("p1"), QStringLiteral("Simit"), QStringLiteral("Fırın"));
        addProduct(QStringLiteral("p2"), QStringLiteral("Çay"), QStringLiteral("İçecek"));
        const QDateTime now = pinnedNow();
        // s1 falls on the day before the pinned time, s2 and s3 on the day itself. The month
        // therefore has two daily rows, 120 and 80 + 45 = 125, and the second has 80 - 30 = 50 of
        // debt. By category, "Fırın" has 120 + 45 = 165 and "İçecek" has 80. This needs a pinned
        // time that is not on the first of a month and at least two hours past midnight.
        addSale(QStringLiteral("s1"), 120, 120, toIso8601String(now.addDays(-1)));
        addSaleLine(QStringLiteral("s1"), QStringLiteral("p1"), 4, 120);
        addSale(QStringLiteral("s2"), 80, 30, toIso8601String(now.addSecs(-3600)));
        addSaleLine(QStringLiteral("s2"), QStringLiteral("p2"), 8, 80);
        addSale(QStringLiteral("s3"), 45, 45, toIso8601String(now.addSecs(-7200)));
        addSaleLine(QStringLiteral("s3"), QStringLiteral("p1"), 1, 45);
    }

    // The name is matched against Qt's meta-object, so it must include the namespace, and
    // subclasses match as well. An empty slot counts as not showing the class.
    static bool shows(ReportSlot *slot, const char *className)
    {
        return slot->current() && slot->current()->inherits(className);
    }

    // Null while the slot holds a loading, empty or error card, which lets the tests use the
    // result directly as a condition to wait for. Fetch it again after a reload, since the slot
    // may hold another widget by then.
    static SalesTrendPlot *trendPlot(AnalyticsTab &tab)
    {
        QWidget *shown = tab.trendSlot()->current();
        return shown ? shown->findChild<SalesTrendPlot *>() : nullptr;
    }

    // An empty string means the slot is not showing an error card.
    static QString errorText(ReportSlot *slot)
    {
        auto *card = qobject_cast<ReportErrorCard *>(slot->current());
        return card ? card->message() : QString();
    }

    // Declared before the container because members are initialised in this order and the
    // container's override needs the repository to exist.
    std::shared_ptr<FailableReportRepository> repository;
    Container container;
};

TEST_F(AnalyticsTabTest, ShowsLoadingCardsThenTheTrendAndTheCategories)
{
    seedMonth();
    AnalyticsTab tab(container, DateRange::thisMonth());
    // The figures load on the reader's worker: the loading cards hold their places meanwhile.
    ASSERT_TRUE(shows(tab.trendSlot(), "korvane::ReportLoadingCard"));
    // Fixed heights keep the page from collapsing while nothing has loaded yet.
    EXPECT_EQ(tab.trendSlot()->current()->sizeHint().height(), 300);
    ASSERT_TRUE(shows(tab.categorySlot(), "korvane::ReportLoadingCard"));
    EXPECT_EQ(tab.categorySlot()->current()->sizeHint().height(), 260);

    waitForState([&] {
        return trendPlot(tab)
                && shows(tab.categorySlot(), "korvane::CategoryContribution");
    });
    grabToPng(&tab, QSize(1000, 900), QStringLiteral("analytics_tab"));
    auto *trend = trendPlot(tab);
    ASSERT_TRUE(trend);
    // Days come in ascending order and only those with sales get a row, so index 1 is the pinned
    // day.
    ASSERT_EQ(trend->rows().size(), 2);
    EXPECT_DOUBLE_EQ(trend->rows().at(1).total, 125);
    EXPECT_DOUBLE_EQ(trend->rows().at(1).debt, 50);
    const auto names = tab.categorySlot()->findChildren<ReportElidedLabel *>(QStringLiteral("categoryName"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(0)->fullText(), QStringLiteral("Fırın"));
}

TEST_F(AnalyticsTabTest, APeriodWithoutSalesShowsBothEmptyStates)
{
    // No sales are seeded, so both reads succeed with nothing to show. That must lead to the empty
    // states and not to error cards.
    AnalyticsTab tab(container, DateRange::today());
    waitForState([&] {
        return shows(tab.trendSlot(), "korvane::ReportEmptyState")
                && shows(tab.categorySlot(), "korvane::ReportEmptyState");
    });
    grabToPng(&tab, QSize(900, 700), QStringLiteral("analytics_tab_empty"));
    const auto titles = tab.findChildren<QLabel *>(QStringLiteral("reportEmptyTitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.at(0)->text(), QStringLiteral("Grafik için veri yok"));
    EXPECT_EQ(titles.at(1)->text(), QStringLiteral("Kategori verisi yok"));
}

TEST_F(AnalyticsTabTest, ARetryReloadsOnlyTheFigureThatFailed)
{
    seedMonth();
    // Set before the tab is built, because the first read may start as soon as the tab asks for
    // its figures.
    repository->failDaily = true;
    AnalyticsTab tab(container, DateRange::thisMonth());
    waitForState([&] {
        return shows(tab.trendSlot(), "korvane::ReportErrorCard")
                && shows(tab.categorySlot(), "korvane::CategoryContribution");
    });
    grabToPng(&tab, QSize(900, 700), QStringLiteral("analytics_tab_error"));
    EXPECT_EQ(errorText(tab.trendSlot()), QStringLiteral("Satış eğilimi yüklenemedi."));
    EXPECT_EQ(repository->dailyReads, 1);
    EXPECT_EQ(repository->categoryReads, 1);
    // Kept to compare by address later: an equal pointer shows that the panel survived the retry
    // of the other figure.
    QWidget *categories = tab.categorySlot()->current();

    repository->failDaily = false;
    QTest::mouseClick(tab.trendSlot()->findChild<QPushButton *>(QStringLiteral("reportRetry")),
                      Qt::LeftButton);
    waitForState([&] { return trendPlot(tab); });
    EXPECT_EQ(repository->dailyReads, 2);
    EXPECT_EQ(repository->categoryReads, 1);
    // The categories were left alone: the same panel, not rebuilt.
    EXPECT_EQ(tab.categorySlot()->current(), categories);

    repository->failCategories = true;
    // The provider is keyed by range, so the range has to be the one the tab was built with. The
    // new read is the second for the categories and fails; the retry makes the third, while the
    // daily count stays at 2.
    container.invalidate(categoryRevenueProvider(DateRange::thisMonth()));
    waitForState([&] { return shows(tab.categorySlot(), "korvane::ReportErrorCard"); });
    EXPECT_EQ(errorText(tab.categorySlot()), QStringLiteral("Kategori dağılımı yüklenemedi."));
    repository->failCategories = false;
    QTest::mouseClick(tab.categorySlot()->findChild<QPushButton *>(QStringLiteral("reportRetry")),
                      Qt::LeftButton);
    waitForState([&] { return shows(tab.categorySlot(), "korvane::CategoryContribution"); });
    EXPECT_EQ(repository->dailyReads, 2);
    EXPECT_EQ(repository->categoryReads, 3);
}

TEST_F(AnalyticsTabTest, PullingDownReloadsBothFiguresAndKeepsTheChartsMeanwhile)
{
    seedMonth();
    AnalyticsTab tab(container, DateRange::thisMonth());
    tab.resize(900, 700);
    // The page needs a real size and layout here, since the wheel event is aimed at the centre of
    // its viewport.
    tab.show();
    waitForState([&] { return shows(tab.categorySlot(), "korvane::CategoryContribution")
                              && trendPlot(tab); });
    QWidget *trendPanel = tab.trendSlot()->current();
    // Added after the first load, so it can only appear through a reload. It raises the pinned day
    // from 125 to 125 + 55 = 180. No sale line is added, so that total comes from the sale itself.
    addSale(QStringLiteral("s4"), 55, 55, toIso8601String(pinnedNow().addSecs(-600)));

    QWidget *viewport = tab.page()->viewport();
    const QPointF centre(viewport->rect().center());
    // One notch of the wheel upwards, 120 in Qt's units, while the page is already at its top
    // counts as pulling down. sendEvent delivers it before returning, so the refresh can be
    // checked on the next line.
    QWheelEvent up(centre, viewport->mapToGlobal(centre), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    ASSERT_TRUE(tab.page()->isRefreshing());
    // While the figures reload, the charts stay.
    EXPECT_EQ(tab.trendSlot()->current(), trendPanel);
    waitForState([&] { return !tab.page()->isRefreshing(); });
    // Handles what is still queued when the refresh ends, so the checks below see the settled
    // widgets.
    processEvents();
    EXPECT_EQ(repository->dailyReads, 2);
    EXPECT_EQ(repository->categoryReads, 2);
    EXPECT_EQ(tab.trendSlot()->current(), trendPanel);
    auto *trend = trendPlot(tab);
    EXPECT_DOUBLE_EQ(trend->rows().at(1).total, 180);
}

TEST_F(AnalyticsTabTest, ANewRangeShowsItsLoadingCardsFirst)
{
    seedMonth();
    AnalyticsTab tab(container, DateRange::thisMonth());
    waitForState([&] { return trendPlot(tab); });
    // Unlike a refresh, a new range must not leave the old chart standing, since its figures
    // belong to another period. The loading card also makes the next wait meaningful: trendPlot
    // returns null until the chart for the new range is there.
    tab.setRange(DateRange::today());
    EXPECT_TRUE(shows(tab.trendSlot(), "korvane::ReportLoadingCard"));
    waitForState([&] { return trendPlot(tab); });
    auto *trend = trendPlot(tab);
    ASSERT_EQ(trend->rows().size(), 1);
    EXPECT_DOUBLE_EQ(trend->rows().at(0).total, 125);
}

} // namespace
} // namespace korvane::test
