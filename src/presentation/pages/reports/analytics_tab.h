#pragma once

#include "domain/models/report_models.h"
#include "platform/container/container.h"
#include "presentation/pages/reports/report_components.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QPainter;
class QVariantAnimation;

namespace korvane {

// The trend chart's value-axis text: "1.5 Mn", "2 B" (thousands rounded), "999"; a point before
// decimals.
QString analyticsCompactNumber(double value);

// Where the trend chart puts its two lines: x is the row's position, y runs from 0 to 1.15 times
// the largest total (1 when that is 0); 42 are kept for the value labels, 28 for the days.
namespace SalesTrendGeometry {

inline constexpr int kChartHeight = 240;
inline constexpr qreal kLeftReserved = 42;
inline constexpr qreal kBottomReserved = 28;
inline constexpr qreal kTopGap = 10;
inline constexpr qreal kRightGap = 10;
inline constexpr qreal kTouchDistance = 10;

double yMaximum(const QList<DailyRevenue> &rows);
// Every k-th day is labelled: the number of rows over 5, rounded up, at least 1.
int labelStep(int count);
bool curved(int count);
bool dotted(int count);
QRectF plot(QSizeF size);
qreal xOf(const QRectF &plot, int index, int count);
qreal yOf(const QRectF &plot, double value, double yMaximum);
// The values the left axis labels and grid lines stand at: a round interval giving about five.
QList<double> axisValues(double yMaximum);
// The bottom label at position `position`: the date of the row there, none outside the rows.
std::optional<QString> dayLabel(const QList<DailyRevenue> &rows, double position);
// The row whose point lies within 10 of `x` horizontally (the nearest one), or none.
std::optional<int> touchedIndex(qreal x, const QRectF &plot, int count);
// The line through `points`: straight segments, or a curve that does not overshoot its points.
QPainterPath line(const QList<QPointF> &points, bool curved);

} // namespace SalesTrendGeometry

// The donut of the leading categories: six at most, 30 thick around a hole of radius 48, with
// gaps of 3 between sections.
namespace CategoryDonutGeometry {

inline constexpr int kShownCategories = 6;
inline constexpr int kSize = 190;
inline constexpr qreal kThickness = 30;
inline constexpr qreal kHoleRadius = 48;
inline constexpr qreal kGap = 3;
inline constexpr int kSideBySideFrom = 650;

QList<CategoryRevenue> shown(const QList<CategoryRevenue> &categories);
// Green, gold, blue, orange, dark green, slate grey by position.
QColor color(int position);
bool sideBySide(int width);

struct Section
{
    qreal startDegrees = 0; // clockwise from the top
    qreal sweepDegrees = 0;
};
// One section per shown category, sized by its revenue (nothing counts below 0).
QList<Section> sections(const QList<CategoryRevenue> &shown);
// A section as a ring segment around `centre`, with half a gap cut off at each side when the ring
// has more than one section.
QPainterPath sectionPath(QPointF centre, const Section &section, bool withGaps);
QString shareText(double sharePercent);

} // namespace CategoryDonutGeometry

class SalesTrendPlot;

// Daily revenue against daily credit sales: the legend, then the two lines 240 high.
class SalesTrendChart : public QWidget
{
    Q_OBJECT
public:
    explicit SalesTrendChart(QList<DailyRevenue> rows, QWidget *parent = nullptr);

    void setRows(QList<DailyRevenue> rows);
    // The painted chart, which takes the pointer.
    SalesTrendPlot *plot() const { return m_plot; }
    bool legendInOneRow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_legend = nullptr;
    SalesTrendPlot *m_plot = nullptr;
};

class SalesTrendPlot : public QWidget
{
    Q_OBJECT
public:
    explicit SalesTrendPlot(QList<DailyRevenue> rows, QWidget *parent = nullptr);

    void setRows(QList<DailyRevenue> rows);
    const QList<DailyRevenue> &rows() const { return m_rows; }
    std::optional<int> touchedIndex() const { return m_touched; }

    static QColor totalColor();
    static QColor debtColor();

    // One frame of `rows`, with the tooltip of the touched position.
    static void paint(QPainter &painter,
                      QSizeF size,
                      const QList<DailyRevenue> &rows,
                      std::optional<int> touched);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void touch(QPointF position);
    QList<DailyRevenue> shownRows() const;

    QList<DailyRevenue> m_rows;
    QList<DailyRevenue> m_from;
    qreal m_progress = 1.0;
    std::optional<int> m_touched;
    QVariantAnimation *m_animation = nullptr;
};

class CategoryDonut;

// The white panel of the leading six categories: the donut and a list of name, share and
// revenue; the list beside the donut from 650 wide, under it below.
class CategoryContribution : public ReportPanel
{
    Q_OBJECT
public:
    explicit CategoryContribution(const QList<CategoryRevenue> &categories,
                                  QWidget *parent = nullptr);

    void setCategories(const QList<CategoryRevenue> &categories);
    bool sideBySide() const { return m_sideBySide; }
    CategoryDonut *donut() const { return m_donut; }
    QWidget *list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillList(const QList<CategoryRevenue> &shown);

    QBoxLayout *m_box = nullptr;
    CategoryDonut *m_donut = nullptr;
    QWidget *m_list = nullptr;
    bool m_sideBySide = true;
};

class CategoryDonut : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryDonut(QWidget *parent = nullptr);

    void setCategories(const QList<CategoryRevenue> &shown);
    const QList<CategoryDonutGeometry::Section> &sections() const { return m_sections; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<CategoryDonutGeometry::Section> m_sections;
    QList<CategoryDonutGeometry::Section> m_from;
    qreal m_progress = 1.0;
    QVariantAnimation *m_animation = nullptr;
};

// The analysis tab: the trend of daily revenue and credit sales and the categories' shares of
// the range, each section with its own loading, empty and error card. Pulling the page down or
// a retry reloads the figures; a retry only the one that failed.
class AnalyticsTab : public QWidget
{
    Q_OBJECT
public:
    AnalyticsTab(Container &container, const DateRange &range, QWidget *parent = nullptr);

    void setRange(const DateRange &range);
    DateRange range() const { return m_range; }
    ReportScrollView *page() const { return m_page; }
    ReportSlot *trendSlot() const { return m_trendSlot; }
    ReportSlot *categorySlot() const { return m_categorySlot; }

private:
    void watch();
    void renderTrend();
    void renderCategories();
    QCoro::Task<void> refreshFigures();

    Container &m_container;
    DateRange m_range;
    ReportScrollView *m_page = nullptr;
    ReportSlot *m_trendSlot = nullptr;
    ReportSlot *m_categorySlot = nullptr;
    SalesTrendChart *m_trend = nullptr;
    CategoryContribution *m_categories = nullptr;
    ProviderSubscription m_trendSubscription;
    ProviderSubscription m_categorySubscription;
};

} // namespace korvane
