#pragma once

#include "domain/models/report_models.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QVariantAnimation;

namespace korvane {

// The compact amount of the bar chart's axis and tooltip: "1.5M", "12K", "850" (999999 reads
// "1000K": the thousands are rounded, the unit is not moved up).
QString revenueBarChartAmount(double amount);

// Fills a rounded rectangle with the painter's brush, antialiased as the painter says, in the
// pixels one drawRoundedRect gives. An antialiased bar gives three spans a scanline, more where
// its corners curve, and Qt's raster engine waits on its thread pool for every fill of 96 spans
// or more: a tall bar would wait on it several times, a chart of two years of days for nearly
// every bar. The rectangle is filled through clips of a few scanlines each instead, rasterised
// alike but small enough to be filled on the painting thread.
void revenueBarChartRoundedRect(QPainter &painter, const QRectF &rect, qreal radius);

// Where the bar chart puts things on a canvas of width W: the plot from x 48 to W − 8 and from
// y 12 down to the baseline at H − 36, one slot of (W − 56) / n per day.
namespace RevenueBarChartGeometry {

inline constexpr qreal kPlotLeft = 48;
inline constexpr qreal kRightGap = 8;
inline constexpr qreal kPlotTop = 12;
inline constexpr qreal kBottomGap = 36;
inline constexpr qreal kAxisLabelRight = 44;
inline constexpr int kChartHeight = 270;
inline constexpr int kEmptyHeight = 230;

qreal baseline(qreal height);
qreal plotHeight(qreal height);
qreal slotWidth(qreal width, int count);
// The slot less 8, but never under 4 nor over 48.
qreal barWidth(qreal width, int count);
// Bars keep a gap of 4 at their slot's left and are not centred when the width is capped.
qreal barLeft(qreal width, int count, int index);
// The day under the pointer's x, or none left of the plot or right of the last slot.
std::optional<int> hoverIndex(qreal x, qreal width, int count);
// The largest total, at least 0.
double maximum(const QList<DailyRevenue> &rows);
qreal barHeight(double total, double maximum, qreal plotHeight, qreal progress);
// The credit part drawn from a bar's top down: never taller than the bar, none without credit
// or without a total.
qreal creditHeight(double debt, double total, double maximum, qreal plotHeight, qreal progress);
// The text under bar `index` of `count`: every day ("dd.MM") up to 10 days, every fifth ("dd")
// up to 31, every seventh ("dd.MM") beyond; none for the others.
std::optional<QString> dayLabel(int count, int index, const QDateTime &date);
// The tooltip's box for text of `textSize` over a bar centred at `barCentre` whose top is
// `barTop`: 12 wider and 8 taller than the text, 4 above the bar (but never above the canvas),
// centred but kept between x 48 and W − 8.
QRectF tooltipBox(QSizeF textSize, qreal barCentre, qreal barTop, qreal width);
QString tooltipText(const DailyRevenue &row);

} // namespace RevenueBarChartGeometry

// The daily revenue of a period as bars grown from the baseline, with each day's credit sales
// marked on its bar, a compact value axis, day labels and a tooltip for the bar under the
// pointer. Without rows it shows "Veri yok".
class RevenueBarChart : public QWidget
{
    Q_OBJECT
public:
    explicit RevenueBarChart(QList<DailyRevenue> rows = {},
                             QWidget *parent = nullptr);

    // New figures grow again from the baseline; the same list (a copy of it) leaves the chart
    // alone.
    void setRows(QList<DailyRevenue> rows);
    const QList<DailyRevenue> &rows() const { return m_rows; }
    std::optional<int> hoveredIndex() const { return m_hovered; }
    qreal progress() const { return m_progress; }

    static QColor barColor();
    static QColor creditColor();

    // Paints rows on a canvas of `size`: what the chart does on every frame.
    static void paint(QPainter &painter,
                      QSizeF size,
                      const QList<DailyRevenue> &rows,
                      qreal progress,
                      std::optional<int> hovered);
    // The grown chart as it paints now, hovered bar and tooltip included; the same pixels
    // `paint` puts on a transparent canvas of the chart's size.
    QPixmap frame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What a paint covers, as bits.
    enum Part : int { background = 1, bars = 2, tooltip = 4 };
    // `barsWithin`: only the bars that reach into it.
    static void paintParts(QPainter &painter,
                           QSizeF size,
                           const QList<DailyRevenue> &rows,
                           qreal progress,
                           std::optional<int> hovered,
                           int parts,
                           std::optional<QRectF> barsWithin);
    QPixmap layer(int parts) const;
    void handleHover(QPointF position);
    void startGrowing();

    struct Layers
    {
        QPixmap whole; // the grown chart without a hovered bar
        QPixmap background; // the same without any bar
        QSize size;
        qreal ratio = 0;
    };
    mutable Layers m_layers;

    QList<DailyRevenue> m_rows;
    std::optional<int> m_hovered;
    qreal m_progress = 1.0;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace korvane
