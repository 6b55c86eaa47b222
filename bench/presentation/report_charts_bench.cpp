// The reports screen's charts repainting as the pointer moves over them, shown 1280 wide on the
// offscreen platform, each beside a bare widget of the same size whose QPainter draws the same
// rectangles or path:
//   BM_RevenueBarHover/N: the revenue bar chart of N days; a frame is one mouse move to another
//   day's bar until the chart painted with that bar hovered. BM_RevenueBarHover_Baseline/N: the
//   same move to a plain widget that fills the same N bar rectangles.
//   BM_SalesTrendHover/730: the trend chart of 730 days (curved lines, no dots); a frame is one
//   move to another day until the plot painted with its tooltip. BM_SalesTrendHover_Baseline/730:
//   the same move to a plain widget that fills and strokes the same two paths.
//   BM_RevenueBarPaint/N, BM_SalesTrendPaint/730 and their baselines: the same frames painted
//   straight into an image of the same size, without the event loop.
// The counters give each frame's p50 and p95 and whether the mean fits a 60 Hz frame (16.7 ms).

#include "screen_bench.h"

#include "domain/models/report_models.h"
#include "presentation/pages/reports/analytics_tab.h"
#include "presentation/pages/reports/revenue_bar_chart.h"
#include "presentation/widgets/kit_motion.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {
namespace {

constexpr int kChartWidth = 1280;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
// Successive frames hover days this far apart, so every move changes the hovered day.
constexpr int kHoverStride = 37;

// Days of varied takings, about a fifth of them on credit, from a fixed first day.
QList<DailyRevenue> reportChartsRows(int days)
{
    const QDateTime first(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
    QList<DailyRevenue> rows;
    rows.reserve(days);
    for (int i = 0; i < days; ++i) {
        const double total = 2'000.0 + (i * 7'919 % 9'000) + (i % 7 == 5 ? 6'000.0 : 0.0);
        rows.append(DailyRevenue { .date = first.addDays(i),
                                   .total = total,
                                   .count = 10 + i % 40,
                                   .debt = i % 5 == 0 ? total * 0.3 : 0.0 });
    }
    return rows;
}

// A move of the pointer to `x` over `widget` (at its vertical middle).
void reportChartsMove(QWidget *widget, qreal x)
{
    const QPointF local(x, widget->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove,
                     local,
                     widget->mapToGlobal(local),
                     Qt::NoButton,
                     Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

void reportChartsPercentiles(benchmark::State &state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    double sum = 0;
    for (const double m : ms)
        sum += m;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    // The sanity line: 1 when a frame takes less than a 60 Hz display allows, on average.
    state.counters["within_60Hz"] = sum / double(ms.size()) <= kFrameBudgetMs ? 1 : 0;
}

// Frames of `widget` shown in a window: each moves the pointer with `move(frame)` and turns the
// event loop until `painted` counts one more paint of it; `hovered(frame)` then tells whether the
// frame showed what it was meant to.
void reportChartsFrames(benchmark::State &state,
                        QWidget *window,
                        QWidget *widget,
                        const std::function<void(int)> &move,
                        const std::function<bool(int)> &hovered)
{
    bench::PaintCounter painted;
    widget->installEventFilter(&painted);
    window->show();
    bench::turnUntil([&] { return painted.paints > 0; }, "the chart did not paint");
    std::vector<double> ms;
    int frame = 0;
    bool allHovered = true;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const int before = painted.paints;
        move(frame);
        bench::turnUntil([&] { return painted.paints > before; }, "the hover did not repaint");
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        allHovered = allHovered && hovered(frame);
        ++frame;
    }
    widget->removeEventFilter(&painted);
    reportChartsPercentiles(state, std::move(ms));
    if (!allHovered)
        state.SkipWithError("a frame did not hover the day it moved to");
}

int reportChartsDay(int frame, int count)
{
    return int((qint64(frame) + 1) * kHoverStride % count);
}

// The bars the chart draws, as plain rectangles filled with a bare QPainter.
class BareBars : public QWidget
{
public:
    explicit BareBars(const QList<DailyRevenue> &rows)
        : m_count(int(rows.size()))
    {
        namespace G = RevenueBarChartGeometry;
        setMouseTracking(true);
        setFixedSize(kChartWidth, G::kChartHeight);
        const double max = G::maximum(rows);
        const qreal h = G::plotHeight(G::kChartHeight);
        const qreal baseline = G::baseline(G::kChartHeight);
        const qreal barWidth = G::barWidth(kChartWidth, m_count);
        for (int i = 0; i < m_count; ++i) {
            const qreal left = G::barLeft(kChartWidth, m_count, i);
            const qreal b = G::barHeight(rows.at(i).total, max, h, 1.0);
            m_bars.append(QRectF(left, baseline - b, barWidth, b));
            const qreal credit = G::creditHeight(rows.at(i).debt, rows.at(i).total, max, h, 1.0);
            m_credits.append(QRectF(left, baseline - b, barWidth, credit));
        }
    }

    int hovered = -1;

    void draw(QPainter &painter) const
    {
        for (int i = 0; i < m_count; ++i) {
            painter.fillRect(m_bars.at(i),
                             i == hovered ? RevenueBarChart::barColor()
                                          : QColor(0x2E, 0x7D, 0x32, 204));
            if (m_credits.at(i).height() > 0)
                painter.fillRect(m_credits.at(i), RevenueBarChart::creditColor());
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        draw(painter);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const auto index
                = RevenueBarChartGeometry::hoverIndex(event->position().x(), width(), m_count);
        hovered = index.value_or(-1);
        update();
    }

private:
    int m_count = 0;
    QList<QRectF> m_bars;
    QList<QRectF> m_credits;
};

// The trend chart's two lines and the area under the first, as paths a bare QPainter draws.
class BareTrend : public QWidget
{
public:
    BareTrend(const QList<DailyRevenue> &rows, QSize size)
    {
        namespace G = SalesTrendGeometry;
        setMouseTracking(true);
        setFixedSize(size);
        const QRectF plot = G::plot(size);
        const double yMax = G::yMaximum(rows);
        const int n = int(rows.size());
        QList<QPointF> totals;
        QList<QPointF> debts;
        for (int i = 0; i < n; ++i) {
            totals.append({ G::xOf(plot, i, n), G::yOf(plot, rows.at(i).total, yMax) });
            debts.append({ G::xOf(plot, i, n), G::yOf(plot, rows.at(i).debt, yMax) });
        }
        m_total = G::line(totals, G::curved(n));
        m_debt = G::line(debts, G::curved(n));
        m_area = m_total;
        m_area.lineTo(totals.last().x(), plot.bottom());
        m_area.lineTo(totals.first().x(), plot.bottom());
        m_area.closeSubpath();
    }

    int moves = 0;

    void draw(QPainter &painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SalesTrendPlot::totalColor();
        fill.setAlphaF(0.08f);
        painter.fillPath(m_area, fill);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SalesTrendPlot::totalColor(), 3));
        painter.drawPath(m_total);
        painter.setPen(QPen(SalesTrendPlot::debtColor(), 3));
        painter.drawPath(m_debt);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        draw(painter);
    }

    void mouseMoveEvent(QMouseEvent *) override
    {
        ++moves;
        update();
    }

private:
    QPainterPath m_total;
    QPainterPath m_debt;
    QPainterPath m_area;
};

// The charts are measured at rest: no growing from the baseline.
void reportChartsStill()
{
    KitMotion::setTransitionsEnabled(false);
}

// The middle of the slot of the day frame `frame` hovers.
qreal reportChartsBarCentre(int frame, int count)
{
    return RevenueBarChartGeometry::kPlotLeft
            + (reportChartsDay(frame, count) + 0.5)
            * RevenueBarChartGeometry::slotWidth(kChartWidth, count);
}

void BM_RevenueBarHover(benchmark::State &state)
{
    reportChartsStill();
    const int n = int(state.range(0));
    auto chart = std::make_unique<RevenueBarChart>(reportChartsRows(n));
    chart->resize(kChartWidth, RevenueBarChartGeometry::kChartHeight);
    reportChartsFrames(
            state,
            chart.get(),
            chart.get(),
            [&](int frame) { reportChartsMove(chart.get(), reportChartsBarCentre(frame, n)); },
            [&](int frame) {
                return chart->progress() >= 1.0
                        && chart->hoveredIndex() == reportChartsDay(frame, n);
            });
    state.counters["bars"] = n;
}

void BM_RevenueBarHover_Baseline(benchmark::State &state)
{
    const int n = int(state.range(0));
    auto bars = std::make_unique<BareBars>(reportChartsRows(n));
    reportChartsFrames(
            state,
            bars.get(),
            bars.get(),
            [&](int frame) { reportChartsMove(bars.get(), reportChartsBarCentre(frame, n)); },
            [&](int frame) { return bars->hovered == reportChartsDay(frame, n); });
}

void BM_SalesTrendHover(benchmark::State &state)
{
    reportChartsStill();
    const int n = int(state.range(0));
    auto chart = std::make_unique<SalesTrendChart>(reportChartsRows(n));
    chart->resize(kChartWidth, chart->sizeHint().height());
    SalesTrendPlot *plot = chart->plot();
    const auto x = [plot, n](int frame) {
        return SalesTrendGeometry::xOf(
                SalesTrendGeometry::plot(plot->size()), reportChartsDay(frame, n), n);
    };
    reportChartsFrames(
            state,
            chart.get(),
            plot,
            [&](int frame) { reportChartsMove(plot, x(frame)); },
            [&](int frame) { return plot->touchedIndex() == reportChartsDay(frame, n); });
    state.counters["points"] = n;
    state.counters["plot_width"] = plot->width();
}

// The size the trend chart's plot takes in a window of the chart's width, laid out.
QSize reportChartsTrendPlotSize(int n)
{
    SalesTrendChart chart(reportChartsRows(n));
    chart.resize(kChartWidth, chart.sizeHint().height());
    chart.show();
    bench::turnUntil([&] { return chart.plot()->width() > 0 && chart.isVisible(); });
    return chart.plot()->size();
}

void BM_SalesTrendHover_Baseline(benchmark::State &state)
{
    const int n = int(state.range(0));
    auto trend = std::make_unique<BareTrend>(reportChartsRows(n), reportChartsTrendPlotSize(n));
    reportChartsFrames(
            state,
            trend.get(),
            trend.get(),
            [&](int frame) { reportChartsMove(trend.get(), 50.0 + frame % 1000); },
            [&](int frame) { return trend->moves == frame + 1; });
}

// The drawing alone, without the event loop: one frame painted into an image of the chart's size.
template<class Draw>
void reportChartsImageFrames(benchmark::State &state, QSize size, Draw draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    QElapsedTimer timer;
    int frame = 0;
    for (auto _ : state) {
        timer.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter, frame++);
        painter.end();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    reportChartsPercentiles(state, std::move(ms));
}

void BM_RevenueBarPaint(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QList<DailyRevenue> rows = reportChartsRows(n);
    const QSize size(kChartWidth, RevenueBarChartGeometry::kChartHeight);
    reportChartsImageFrames(state, size, [&](QPainter &painter, int frame) {
        RevenueBarChart::paint(painter, size, rows, 1.0, reportChartsDay(frame, n));
    });
}

void BM_RevenueBarPaint_Baseline(benchmark::State &state)
{
    const int n = int(state.range(0));
    const BareBars bars(reportChartsRows(n));
    reportChartsImageFrames(
            state, bars.size(), [&](QPainter &painter, int) { bars.draw(painter); });
}

void BM_SalesTrendPaint(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QList<DailyRevenue> rows = reportChartsRows(n);
    const QSize size = reportChartsTrendPlotSize(n);
    reportChartsImageFrames(state, size, [&](QPainter &painter, int frame) {
        SalesTrendPlot::paint(painter, size, rows, reportChartsDay(frame, n));
    });
}

void BM_SalesTrendPaint_Baseline(benchmark::State &state)
{
    const int n = int(state.range(0));
    const BareTrend trend(reportChartsRows(n), reportChartsTrendPlotSize(n));
    reportChartsImageFrames(
            state, trend.size(), [&](QPainter &painter, int) { trend.draw(painter); });
}

} // namespace
} // namespace korvane

BENCHMARK(korvane::BM_RevenueBarHover)
        ->Arg(92)
        ->Arg(730)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_RevenueBarHover_Baseline)
        ->Arg(92)
        ->Arg(730)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SalesTrendHover)->Arg(730)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SalesTrendHover_Baseline)
        ->Arg(730)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_RevenueBarPaint)->Arg(92)->Arg(730)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_RevenueBarPaint_Baseline)->Arg(92)->Arg(730)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SalesTrendPaint)->Arg(730)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SalesTrendPaint_Baseline)->Arg(730)->Unit(benchmark::kMillisecond);
