/*
 * Paints daily revenue as bars with their credit share, a value axis, day labels and a tooltip at
 * the hovered bar. New rows restart a growth animation that drives `m_progress` from 0 to 1; until
 * it ends `paintEvent` paints every frame directly, afterwards `frame()` composes it from the
 * pixmaps kept in `m_layers`. Painting and pointer lookup share the same geometry functions, so a
 * bar is found where it was drawn. Whatever changes the rows must also drop the hovered index and
 * the kept pixmaps, as `setRows` does.
 */
#include "presentation/pages/reports/revenue_bar_chart.h"

#include "presentation/pages/reports/report_components.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/kit_text.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

QString revenueBarChartAmount(double amount)
{
    return reportCompactAmount(amount, QStringLiteral("M"), QStringLiteral("K"));
}

namespace RevenueBarChartGeometry {

qreal baseline(qreal height)
{
    return height - kBottomGap;
}

// The largest day fills this height exactly, so its top edge lies at `kPlotTop`.
qreal plotHeight(qreal height)
{
    return height - kPlotTop - kBottomGap;
}

qreal slotWidth(qreal width, int count)
{
    return count > 0 ? (width - kPlotLeft - kRightGap) / count : 0;
}

// Eight of the slot are left free, four of them before the bar (see `barLeft`): a slot of 20 gives
// a bar of 12. The limits take over at the extremes: a slot of 6 still gives 4, a slot of 100
// gives 48.
qreal barWidth(qreal width, int count)
{
    return std::clamp(slotWidth(width, count) - 8, qreal(4), qreal(48));
}

qreal barLeft(qreal width, int count, int index)
{
    return kPlotLeft + index * slotWidth(width, count) + 4;
}

// The whole slot answers, gaps included, not just the bar. With slots of 20, an x of 45 past
// `kPlotLeft` gives floor(2.25) = 2. The range is checked while the index is still a double, so a
// far-off position is turned away before the conversion to int.
std::optional<int> hoverIndex(qreal x, qreal width, int count)
{
    const qreal slot = slotWidth(width, count);
    if (count <= 0 || slot <= 0)
        return std::nullopt;
    const double index = std::floor((x - kPlotLeft) / slot);
    if (index < 0 || index > count - 1)
        return std::nullopt;
    return int(index);
}

// Starts at 0, so an empty list, or one without a positive total, gives 0; the callers take that
// as nothing to draw.
double maximum(const QList<DailyRevenue> &rows)
{
    double max = 0;
    for (const DailyRevenue &row : rows)
        max = std::max(max, row.total);
    return max;
}

// A total of 50 against a maximum of 200 in a plot of 100 is 25 high when fully grown and 12.5 at
// half progress. The test for the maximum keeps the division from meeting 0.
qreal barHeight(double total, double maximum, qreal plotHeight, qreal progress)
{
    return maximum > 0 ? total / maximum * plotHeight * progress : 0;
}

// Scaled by the same maximum as the bar, so both heights can be compared, and capped at the bar: a
// debt of 80 on a total of 50, with a maximum of 100 and a plot of 200, would be 160 high but
// stays at 100. The negated comparisons also turn away NaN.
qreal creditHeight(double debt, double total, double maximum, qreal plotHeight, qreal progress)
{
    if (!(debt > 0) || !(total > 0) || !(maximum > 0))
        return 0;
    return std::min(debt / maximum * plotHeight * progress,
                    barHeight(total, maximum, plotHeight, progress));
}

// Thins the labels as the days get denser: up to 10 days each has one, up to 31 every fifth
// counted from the first, beyond that every seventh. For 30 days the indexes 0, 5, 10, 15, 20 and
// 25 are labelled.
std::optional<QString> dayLabel(int count, int index, const QDateTime &date)
{
    if (count <= 10)
        return date.toString(QStringLiteral("dd.MM"));
    if (count <= 31)
        return index % 5 == 0 ? std::optional(date.toString(QStringLiteral("dd"))) : std::nullopt;
    return index % 7 == 0 ? std::optional(date.toString(QStringLiteral("dd.MM"))) : std::nullopt;
}

// The 12 and 8 added to the text are the margins of 6 and 4 on each side at which `paintParts`
// places it. The box is centred on the bar, then pushed inside the plot; the right limit is
// applied last and wins when the box is wider than the plot.
QRectF tooltipBox(QSizeF textSize, qreal barCentre, qreal barTop, qreal width)
{
    const qreal boxWidth = textSize.width() + 12;
    const qreal boxHeight = textSize.height() + 8;
    qreal left = std::max(barCentre - boxWidth / 2, kPlotLeft);
    left = std::min(left, width - kRightGap - boxWidth);
    // Over the tallest bars the box would leave the canvas; it stays at its top edge instead.
    return QRectF(left, std::max(qreal(0), barTop - 4 - boxHeight), boxWidth, boxHeight);
}

QString tooltipText(const DailyRevenue &row)
{
    return revenueBarChartAmount(row.total) + QStringLiteral(" TL\n") + QString::number(row.count)
            + QStringLiteral(" satış");
}

} // namespace RevenueBarChartGeometry

namespace {

QColor revenueBarChartFaded(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Rounded at the corners, but never with a radius above half the bar, so a low bar stays a bar.
void revenueBarChartBar(QPainter &painter, const QRectF &rect, const QColor &color)
{
    if (rect.height() <= 0 || rect.width() <= 0)
        return;
    const qreal radius = std::min({ qreal(3), rect.width() / 2, rect.height() / 2 });
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    revenueBarChartRoundedRect(painter, rect, radius);
}

} // namespace

// Draws the rectangle in horizontal strips, each kept below the pooled span count. With a radius
// of 3 a row near the ends counts as 11 spans and any other as 3, so a tall bar aligned to whole
// rows gets a first strip of 21 rows (4 × 11 + 17 × 3 = 95), then strips of 31 rows (93) until the
// lower corners.
void revenueBarChartRoundedRect(QPainter &painter, const QRectF &rect, qreal radius)
{
    // Qt's raster engine hands a fill of 96 spans or more to its thread pool and waits for it.
    constexpr int kPooledFillSpans = 96;
    const int top = int(std::floor(rect.top()));
    const int bottom = int(std::ceil(rect.bottom()));
    // At each end the corners' curve gives every pixel it crosses a coverage, hence a span, of
    // its own on both sides of the run between them.
    const int curved = int(std::ceil(radius)) + 1;
    const int curvedSpans = 2 * (curved + 1) + 1;
    const auto spansOf = [&](int y) {
        return y < top + curved || y >= bottom - curved ? curvedSpans : 3;
    };
    const int left = int(std::floor(rect.left())) - 1;
    const int width = int(std::ceil(rect.right())) + 1 - left;
    int from = top;
    int spans = 0;
    // The full shape is drawn each time and only the clip moves, so corners and edges come out as
    // in a single fill. Strips share no row: the bars are translucent, and a row covered twice
    // would turn darker.
    const auto fill = [&](int to) {
        if (from == top && to == bottom) {
            painter.drawRoundedRect(rect, radius, radius);
            return;
        }
        painter.save();
        // Intersecting keeps a clip the caller has set, such as the hovered column in `frame()`;
        // replacing it would paint outside that column.
        painter.setClipRect(QRect(left, from, width, to - from), Qt::IntersectClip);
        painter.drawRoundedRect(rect, radius, radius);
        painter.restore();
    };
    for (int y = top; y < bottom; ++y) {
        if (spans + spansOf(y) >= kPooledFillSpans) {
            fill(y);
            from = y;
            spans = 0;
        }
        spans += spansOf(y);
    }
    fill(bottom);
}

RevenueBarChart::RevenueBarChart(QList<DailyRevenue> rows, QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation->setEasingCurve(easeOut);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    m_rows = std::move(rows);
    setFixedHeight(m_rows.isEmpty() ? RevenueBarChartGeometry::kEmptyHeight
                                    : RevenueBarChartGeometry::kChartHeight);
    startGrowing();
}

void RevenueBarChart::setRows(QList<DailyRevenue> rows)
{
    // Every reload yields a list of its own; a copy of the shown list shares its data.
    if (rows.constData() == m_rows.constData() && rows.size() == m_rows.size())
        return;
    // The hovered index belongs to the old list. The pixmaps must go too, since `frame()` compares
    // only their size and pixel ratio and would go on showing the old bars.
    m_rows = std::move(rows);
    m_hovered.reset();
    m_layers = {};
    setFixedHeight(m_rows.isEmpty() ? RevenueBarChartGeometry::kEmptyHeight
                                    : RevenueBarChartGeometry::kChartHeight);
    startGrowing();
}

// Stopping first lets a reload in mid-growth begin again from 0. A duration of 0 or less shows the
// finished bars at once, without running the animation.
void RevenueBarChart::startGrowing()
{
    m_animation->stop();
    const int duration = KitMotion::duration(600);
    if (duration <= 0) {
        m_progress = 1.0;
        update();
        return;
    }
    m_progress = 0.0;
    m_animation->setDuration(duration);
    m_animation->start();
    update();
}

QColor RevenueBarChart::barColor()
{
    return QColor(0x2E, 0x7D, 0x32);
}

QColor RevenueBarChart::creditColor()
{
    return QColor(0xF5, 0x9E, 0x0B);
}

void RevenueBarChart::paint(QPainter &painter,
                            QSizeF size,
                            const QList<DailyRevenue> &rows,
                            qreal progress,
                            std::optional<int> hovered)
{
    paintParts(painter, size, rows, progress, hovered, background | bars | tooltip, std::nullopt);
}

// The one routine behind both direct painting and the kept layers, so the two look alike. `parts`
// is a bit mask; `barsWithin` skips bars lying wholly outside its horizontal range, while one that
// touches it is painted whole and left to the caller's clip.
void RevenueBarChart::paintParts(QPainter &painter,
                                 QSizeF size,
                                 const QList<DailyRevenue> &rows,
                                 qreal progress,
                                 std::optional<int> hovered,
                                 int parts,
                                 std::optional<QRectF> barsWithin)
{
    namespace G = RevenueBarChartGeometry;
    const double max = G::maximum(rows);
    // Without a positive total there is no scale, so neither axis nor labels are drawn.
    if (rows.isEmpty() || !(max > 0))
        return;
    const qreal width = size.width();
    const qreal baseline = G::baseline(size.height());
    const qreal h = G::plotHeight(size.height());
    const int n = int(rows.size());
    const qreal right = width - G::kRightGap;
    const qreal barWidth = G::barWidth(width, n);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A right-to-left painter would mirror the left and right text alignments used below.
    painter.setLayoutDirection(Qt::LeftToRight);
    QFont axisFont = KitText::font(AppTextStyle::labelSmall);
    axisFont.setPixelSize(9);
    painter.setFont(axisFont);
    const QColor grey(0x8A, 0x94, 0x8F);
    if (parts & background) {
        // Five lines from the baseline to the top of the plot; a maximum of 200 labels them 0, 50,
        // 100, 150 and 200.
        for (int k = 0; k <= 4; ++k) {
            const qreal y = baseline - h * k / 4;
            painter.setPen(QPen(QColor(0xE6, 0xEA, 0xE8), 1, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(G::kPlotLeft, y), QPointF(right, y));
            painter.setPen(grey);
            painter.drawText(QRectF(0, y - 8, G::kAxisLabelRight, 16),
                             Qt::AlignRight | Qt::AlignVCenter,
                             revenueBarChartAmount(k * max / 4));
        }
        painter.setPen(QPen(QColor(0xB0, 0xB8, 0xB4), 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(G::kPlotLeft, baseline), QPointF(right, baseline));
        // The day labels lie below the baseline, where no bar reaches, so they belong with the
        // background whether the bars are painted before or after them.
        painter.setPen(grey);
        for (int i = 0; i < n; ++i) {
            if (const auto label = G::dayLabel(n, i, rows.at(i).date)) {
                const qreal centre = G::barLeft(width, n, i) + barWidth / 2;
                painter.drawText(QRectF(centre - 30, baseline + 4, 60, 14),
                                 Qt::AlignHCenter | Qt::AlignTop,
                                 *label);
            }
        }
    }
    if (parts & bars) {
        for (int i = 0; i < n; ++i) {
            const qreal left = G::barLeft(width, n, i);
            if (barsWithin && (left + barWidth < barsWithin->left() || left > barsWithin->right()))
                continue;
            const DailyRevenue &row = rows.at(i);
            const qreal b = G::barHeight(row.total, max, h, progress);
            revenueBarChartBar(painter,
                               QRectF(left, baseline - b, barWidth, b),
                               hovered == i ? barColor() : revenueBarChartFaded(barColor(), 0.8));
            // The credit part hangs from the top of the bar and covers it there, so the full
            // height still reads as the total. With a maximum of 200 and a plot of 160, a total of
            // 100 with 25 on credit gives a bar of 80 whose upper 20 are orange.
            const qreal credit = G::creditHeight(row.debt, row.total, max, h, progress);
            if (credit > 0)
                revenueBarChartBar(painter,
                                   QRectF(left, baseline - b, barWidth, credit),
                                   revenueBarChartFaded(creditColor(), 0.8));
        }
    }
    // The tooltip goes over every bar: painted with its own bar, the bars to its right would
    // cover it.
    if ((parts & tooltip) && hovered && *hovered >= 0 && *hovered < n) {
        QFont tipFont = KitText::font(AppTextStyle::labelSmall, QFont::Bold);
        tipFont.setPixelSize(10);
        const DailyRevenue &row = rows.at(*hovered);
        const qreal left = G::barLeft(width, n, *hovered);
        const qreal b = G::barHeight(row.total, max, h, progress);
        painter.setFont(tipFont);
        const QString text = G::tooltipText(row);
        const QSizeF textSize = painter.fontMetrics()
                                        .boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, text)
                                        .size();
        const QRectF box = G::tooltipBox(textSize, left + barWidth / 2, baseline - b, width);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 222));
        revenueBarChartRoundedRect(painter, box, 4);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(box.left() + 6, box.top() + 4, textSize.width(), textSize.height()),
                         Qt::AlignLeft | Qt::TextDontClip, text);
    }
    painter.restore();
}

// Sized in physical pixels but painted in logical ones, which keeps it sharp on scaled screens. It
// takes in the current `m_progress`, so a layer is worth keeping only once the growth has ended.
QPixmap RevenueBarChart::layer(int parts) const
{
    QPixmap pixmap(size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintParts(painter, size(), m_rows, m_progress, std::nullopt, parts, std::nullopt);
    return pixmap;
}

void RevenueBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_rows.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPixmap icon = KitIcon::pixmap(QStringLiteral("bar_chart"), QColor(0xC8, 0xCF, 0xCB), 48,
                                             devicePixelRatioF());
        const QFont font = KitText::font(AppTextStyle::bodyMedium);
        const qreal textHeight = QFontMetricsF(font).height();
        // Icon, gap and text are centred as one block: at a height of 200 with text 20 high, the
        // icon starts at 62 and the text 56 lower, at 118.
        const qreal top = (height() - 48 - 8 - textHeight) / 2;
        painter.drawPixmap(QPointF((width() - 48) / 2.0, top), icon);
        painter.setFont(font);
        painter.setPen(QColor(0x8A, 0x94, 0x8F));
        painter.drawText(QRectF(0, top + 56, width(), textHeight), Qt::AlignHCenter,
                         QStringLiteral("Veri yok"));
        return;
    }
    // While the bars grow every frame differs; painted straight.
    if (m_progress < 1.0) {
        paint(painter, size(), m_rows, m_progress, m_hovered);
        return;
    }
    painter.drawPixmap(0, 0, frame());
}

QPixmap RevenueBarChart::frame() const
{
    // Each bar is a fill Qt hands to its thread pool and waits for, so a whole frame of two years
    // of days is slow to paint. Yet frames differ only under the pointer: the chart is kept as it
    // stands, and a move of the pointer paints anew only the column of the hovered bar (its
    // neighbours' edges included) from the background without bars, in the order a whole frame
    // paints them, and then the tooltip.
    const qreal ratio = devicePixelRatioF();
    if (m_layers.size != size() || m_layers.ratio != ratio) {
        m_layers.whole = layer(background | bars);
        m_layers.background = layer(background);
        m_layers.size = size();
        m_layers.ratio = ratio;
    }
    namespace G = RevenueBarChartGeometry;
    const int n = int(m_rows.size());
    if (!m_hovered || *m_hovered < 0 || *m_hovered >= n || !(G::maximum(m_rows) > 0))
        return m_layers.whole;
    QPixmap shown = m_layers.whole.copy();
    QPainter painter(&shown);
    const qreal left = G::barLeft(width(), n, *m_hovered);
    // Reaches at least two pixels past the bar on both sides and just below the baseline, to take
    // in its softened edges. A bar of 12 at 50.4 gives a column from 48 to 65.
    const QRect column(int(std::floor(left)) - 2,
                       0,
                       int(std::ceil(G::barWidth(width(), n))) + 5,
                       int(std::ceil(G::baseline(height()))) + 3);
    painter.setClipRect(column);
    // Replaces the pixels instead of blending: the background is mostly transparent, and laid over
    // the copy it would leave the old bar visible beneath the new one. The source rectangle is
    // multiplied by the ratio because it counts the pixmap's physical pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(column,
                       m_layers.background,
                       QRectF(QPointF(column.topLeft()) * ratio, QSizeF(column.size()) * ratio));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintParts(painter,
               size(),
               m_rows,
               m_progress,
               m_hovered,
               bars,
               QRectF(column).adjusted(-1, 0, 1, 0));
    // The tooltip may be wider than the column, so the clip has to go first.
    painter.setClipping(false);
    paintParts(painter, size(), m_rows, m_progress, m_hovered, tooltip, std::nullopt);
    return shown;
}

// Repaints only when the index changes, so moving within one slot costs nothing. Left or right of
// the slots the index is empty, which hides the tooltip.
void RevenueBarChart::handleHover(QPointF position)
{
    if (!isVisible() || m_rows.isEmpty())
        return;
    const auto index = RevenueBarChartGeometry::hoverIndex(position.x(), width(), int(m_rows.size()));
    if (index == m_hovered)
        return;
    m_hovered = index;
    update();
}

void RevenueBarChart::mouseMoveEvent(QMouseEvent *event)
{
    handleHover(event->position());
    QWidget::mouseMoveEvent(event);
}

void RevenueBarChart::mousePressEvent(QMouseEvent *event)
{
    // An accepted press stops here; QWidget's own handler would let it travel on to the parent.
    event->accept();
}

void RevenueBarChart::leaveEvent(QEvent *event)
{
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

} // namespace korvane
