/*
 * Shows two report figures for a date range: a daily line chart of total and debt sales, and a
 * donut of category revenue with a matching list. AnalyticsTab listens to one provider per figure
 * and passes each new state to showReportFigure(), with callbacks that build the figure or update
 * it in place. The geometry namespaces turn rows into positions, axis steps and paths without
 * touching widget state. The plot and the donut keep their target data, the data they move from
 * and a progress value; animation steps change the progress and ask for a repaint, which blends
 * the two.
 */
#include "presentation/pages/reports/analytics_tab.h"

#include "domain/services/detached_task.h"
#include "platform/container/async_value.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/kit_text.h"
#include "providers/reports/report_providers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace korvane {

// Used both to choose the axis step and to draw the axis, so the labels tested for duplicates are
// the very ones that appear.
QString analyticsCompactNumber(double value)
{
    return reportCompactAmount(value, QStringLiteral(" Mn"), QStringLiteral(" B"));
}

// --- SalesTrendGeometry ---

namespace SalesTrendGeometry {

// Leaves 15% of headroom over the best day: a highest total of 1000 gives 1150. With no rows or
// only zeros it returns 1, because yOf() divides by this value and axisValues() takes its
// logarithm.
double yMaximum(const QList<DailyRevenue> &rows)
{
    double max = 0;
    for (const DailyRevenue &row : rows)
        max = std::max(max, row.total);
    return max > 0 ? max * 1.15 : 1.0;
}

// Gives at most five labels: 30 days yield a step of 6 and labels at 0, 6, 12, 18 and 24, while 31
// days round up to a step of 7. The lower bound keeps the step positive for an empty list.
int labelStep(int count)
{
    return std::max(1, int(std::ceil(count / 5.0)));
}

// One or two points have no outer neighbours to bend towards, so a straight line is enough.
bool curved(int count)
{
    return count > 2;
}

bool dotted(int count)
{
    return count < 11;
}

// The lower bound of 1 keeps the rectangle from turning inside out when the widget is smaller than
// its reserved margins.
QRectF plot(QSizeF size)
{
    return QRectF(kLeftReserved, kTopGap, std::max(qreal(1), size.width() - kLeftReserved - kRightGap),
                  std::max(qreal(1), size.height() - kTopGap - kBottomReserved));
}

qreal xOf(const QRectF &plot, int index, int count)
{
    // A single day has no run of positions: its point stands in the middle.
    if (count <= 1)
        return plot.center().x();
    // Dividing by the gaps rather than the days puts the first point on the left edge and the last
    // on the right: five days over a width of 400 stand at 0, 100, 200, 300 and 400.
    return plot.left() + plot.width() * index / (count - 1);
}

// Widget coordinates grow downwards, so zero lies on the bottom edge and yMaximum on the top.
// Values outside that range are held at the edge. yMaximum must be above zero.
qreal yOf(const QRectF &plot, double value, double yMaximum)
{
    return plot.bottom() - plot.height() * std::clamp(value / yMaximum, 0.0, 1.0);
}

// Needs a positive yMaximum. For 1150 a fifth is 230 and the magnitude is 100; steps 100 and 200
// are too small, so 250 is tried first and yields 0, 250, 500, 750 and 1000. The outer loop does
// end: once the step exceeds the maximum only the value 0 is left, and a single label has no
// duplicate.
QList<double> axisValues(double yMaximum)
{
    const double raw = yMaximum / 5;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double factors[] = { 1, 2, 2.5, 5 };
    // The first round step from a fifth of the range up whose labels all differ: the labels
    // carry no decimals, so 1,500 and 2,000 would both read "2 B", and steps under one lira "0".
    for (;; magnitude *= 10) {
        for (const double factor : factors) {
            const double step = factor * magnitude;
            if (step < raw || step < 1)
                continue;
            QList<double> values;
            QStringList texts;
            // The tiny tolerance keeps the top line when rounding puts k * step a hair above the
            // maximum.
            for (int k = 0; k * step <= yMaximum * (1 + 1e-9); ++k) {
                values.append(k * step);
                texts.append(analyticsCompactNumber(k * step));
            }
            texts.removeDuplicates();
            if (texts.size() == values.size())
                return values;
        }
    }
}

std::optional<QString> dayLabel(const QList<DailyRevenue> &rows, double position)
{
    // Rounds to the nearest day, so 1.4 reads day 1, while -0.6 becomes -1 and gets no label.
    const int index = int(std::lround(position));
    if (index < 0 || index >= rows.size())
        return std::nullopt;
    return rows.at(index).date.toString(QStringLiteral("dd.MM"));
}

// Looks at the horizontal distance alone, so the pointer may be at any height. The result is empty
// when no point lies within kTouchDistance, and a tie goes to the later day.
std::optional<int> touchedIndex(qreal x, const QRectF &plot, int count)
{
    std::optional<int> nearest;
    qreal best = kTouchDistance;
    for (int i = 0; i < count; ++i) {
        const qreal distance = std::abs(xOf(plot, i, count) - x);
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// Joins the points by straight lines or by one cubic curve per segment. At an inner point the
// curve runs in the direction from its previous to its next neighbour, which lets adjoining
// segments meet without a corner.
QPainterPath line(const QList<QPointF> &points, bool curved)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (int i = 0; i + 1 < points.size(); ++i) {
        const QPointF &from = points.at(i);
        const QPointF &to = points.at(i + 1);
        if (!curved) {
            path.lineTo(to);
            continue;
        }
        // The first and last segments lack an outer neighbour, so their own end point stands in
        // for it.
        const QPointF before = i > 0 ? points.at(i - 1) : from;
        const QPointF after = i + 2 < points.size() ? points.at(i + 2) : to;
        constexpr qreal smoothness = 0.35 / 2;
        // With points 100 apart the neighbours span 200, and 200 * 0.175 puts the control points
        // 35 inside each end: a segment from x 100 to 200 gets them at 135 and 165.
        QPointF c1 = from + (to - before) * smoothness;
        QPointF c2 = to - (after - from) * smoothness;
        // Kept between the segment's ends, so a day of 0 never dips under the baseline.
        const qreal low = std::min(from.y(), to.y());
        const qreal high = std::max(from.y(), to.y());
        c1.setY(std::clamp(c1.y(), low, high));
        c2.setY(std::clamp(c2.y(), low, high));
        path.cubicTo(c1, c2, to);
    }
    return path;
}

} // namespace SalesTrendGeometry

// --- CategoryDonutGeometry ---

namespace CategoryDonutGeometry {

// Keeps the incoming order and copes with a shorter list. The position in this result decides the
// colour in the ring and in the list.
QList<CategoryRevenue> shown(const QList<CategoryRevenue> &categories)
{
    return categories.mid(0, kShownCategories);
}

QColor color(int position)
{
    static const QColor colors[] = { QColor(0x2E, 0x7D, 0x32), QColor(0xE0, 0x9B, 0x00),
                                     QColor(0x1E, 0x88, 0xE5), QColor(0xF4, 0x51, 0x1E),
                                     QColor(0x1B, 0x5E, 0x20), QColor(0x60, 0x7D, 0x8B) };
    // The clamp is what keeps the index inside the array, so kShownCategories must not grow beyond
    // the number of colours listed above.
    return colors[std::clamp(position, 0, kShownCategories - 1)];
}

bool sideBySide(int width)
{
    return width >= kSideBySideFrom;
}

// Shares are taken of the categories passed in, so the ring closes even if others were cut off.
// Revenues of 300, 100 and -50 give sweeps of 270, 90 and 0 degrees; the negative one keeps its
// entry, so later positions do not shift. Without positive revenue there are no sections.
QList<Section> sections(const QList<CategoryRevenue> &shownCategories)
{
    double total = 0;
    for (const CategoryRevenue &category : shownCategories)
        total += std::max(0.0, category.revenue);
    QList<Section> result;
    if (!(total > 0))
        return result;
    qreal start = 0;
    for (const CategoryRevenue &category : shownCategories) {
        const qreal sweep = 360.0 * std::max(0.0, category.revenue) / total;
        result.append({ start, sweep });
        start += sweep;
    }
    return result;
}

QPainterPath sectionPath(QPointF centre, const Section &section, bool withGaps)
{
    const qreal outer = kHoleRadius + kThickness;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - kHoleRadius, centre.y() - kHoleRadius, 2 * kHoleRadius,
                           2 * kHoleRadius);
    // Qt counts degrees counter-clockwise from three o'clock.
    const qreal start = 90 - section.startDegrees;
    // Section angles run clockwise from twelve o'clock, hence the offset of 90 and the negative
    // sweep: a section from 0 to 90 goes from Qt's 90 down to 0, which is twelve to three o'clock.
    const qreal sweep = -section.sweepDegrees;
    QPainterPath path;
    path.arcMoveTo(outerRect, start);
    path.arcTo(outerRect, start, sweep);
    // The inner arc runs backwards from where the outer one ended. arcTo() adds the straight edge
    // between them, and closing the path adds the other.
    path.arcTo(innerRect, start + sweep, -sweep);
    path.closeSubpath();
    // A full ring has no neighbour, and cutting it would leave a slit at twelve o'clock.
    if (!withGaps || section.sweepDegrees >= 360)
        return path;
    for (const qreal boundary : { section.startDegrees, section.startDegrees + section.sweepDegrees }) {
        // A strip of the gap's width along the boundary ray, half of it taken from each side.
        QPainterPath strip;
        // Points straight up from the origin, the zero direction of section angles, and reaches 2
        // beyond the ring so that no sliver is left on the outer edge.
        strip.addRect(QRectF(-kGap / 2, -(outer + 2), kGap, outer + 2));
        QTransform turn;
        // QTransform applies the later call first: the strip is turned about the origin and then
        // moved to the centre. Swapping the two calls would swing it off the ring.
        turn.translate(centre.x(), centre.y());
        turn.rotate(boundary);
        path = path.subtracted(turn.map(strip));
    }
    return path;
}

// Turkish style puts the sign first: 12.34 becomes "%12.3".
QString shareText(double sharePercent)
{
    return QStringLiteral("%") + QString::number(sharePercent, 'f', 1);
}

} // namespace CategoryDonutGeometry

namespace {

// Creates a run from 0 to 1 that belongs to the owner and is not started here; analyticsRestart()
// sets its duration. The callback is connected after the end values are set, so the setup does not
// call it.
QVariantAnimation *analyticsLinearAnimation(QWidget *owner, std::function<void(qreal)> onStep)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [onStep = std::move(onStep)](const QVariant &value) { onStep(value.toReal()); });
    return animation;
}

// Runs `animation` over 150 ms, or ends it at once while transitions are off.
void analyticsRestart(QVariantAnimation *animation, qreal &progress)
{
    // Stopped first, so a run still under way cannot write its own steps over the progress set
    // below.
    animation->stop();
    const int duration = KitMotion::duration(150);
    if (duration <= 0) {
        // No step is delivered on this path, which is why the callers ask for a repaint
        // themselves.
        progress = 1.0;
        return;
    }
    progress = 0.0;
    animation->setDuration(duration);
    animation->start();
}

qreal analyticsLerp(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

} // namespace

// --- SalesTrendChart ---

SalesTrendChart::SalesTrendChart(QList<DailyRevenue> rows, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The legend asks for no width of its own: it wraps instead of holding the chart open.
    auto *legend = new QWidget(this);
    legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_legend = new QBoxLayout(QBoxLayout::LeftToRight, legend);
    m_legend->setContentsMargins(0, 0, 0, 0);
    m_legend->setSpacing(18);
    m_legend->addWidget(new ReportLegend(QStringLiteral("Toplam ciro"), SalesTrendPlot::totalColor(), legend));
    m_legend->addWidget(new ReportLegend(QStringLiteral("Vadeli satış"), SalesTrendPlot::debtColor(), legend));
    // Added after the legends, because resizeEvent() measures items 0 and 1 and expects widgets
    // there.
    m_legend->addStretch(1);
    column->addWidget(legend);
    m_plot = new SalesTrendPlot(std::move(rows), this);
    column->addWidget(m_plot);
}

void SalesTrendChart::setRows(QList<DailyRevenue> rows)
{
    m_plot->setRows(std::move(rows));
}

bool SalesTrendChart::legendInOneRow() const
{
    return m_legend->direction() == QBoxLayout::LeftToRight;
}

// Puts the legends side by side when both size hints and the gap of 18 fit: hints of 90 and 100
// need a width of 208. Otherwise they are stacked with a gap of 6. The layout is touched only when
// the direction changes.
void SalesTrendChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    int needed = 18;
    for (int i = 0; i < 2; ++i)
        needed += m_legend->itemAt(i)->widget()->sizeHint().width();
    const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_legend->direction() != direction) {
        m_legend->setDirection(direction);
        m_legend->setSpacing(direction == QBoxLayout::LeftToRight ? 18 : 6);
    }
}

// --- SalesTrendPlot ---

SalesTrendPlot::SalesTrendPlot(QList<DailyRevenue> rows, QWidget *parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
{
    setFixedHeight(SalesTrendGeometry::kChartHeight);
    setMouseTracking(true);
    m_animation = analyticsLinearAnimation(this, [this](qreal progress) {
        m_progress = progress;
        update();
    });
}

QColor SalesTrendPlot::totalColor()
{
    return ReportColors::green();
}

QColor SalesTrendPlot::debtColor()
{
    return ReportColors::gold();
}

void SalesTrendPlot::setRows(QList<DailyRevenue> rows)
{
    // Equal rows leave the touched day and a running animation as they are.
    if (rows == m_rows)
        return;
    // The lines move from what they show now; a different run of days rises from the baseline.
    m_from = shownRows();
    // Only the number of days is compared. Seven days replaced by another seven blend day by day,
    // while thirty in place of seven start from zero amounts.
    if (m_from.size() != rows.size()) {
        m_from = rows;
        for (DailyRevenue &row : m_from) {
            row.total = 0;
            row.debt = 0;
        }
    }
    // Replaced only after m_from was taken, since shownRows() reads m_rows. The touched index is
    // dropped because it pointed into the old rows.
    m_rows = std::move(rows);
    m_touched.reset();
    analyticsRestart(m_animation, m_progress);
    update();
}

// Gives the rows as they stand at the present progress: from 100 to 200 at 0.25 reads 125. Dates
// come from the target rows. If the two lists differ in length, as before the first change, the
// target is returned unblended.
QList<DailyRevenue> SalesTrendPlot::shownRows() const
{
    if (m_progress >= 1.0 || m_from.size() != m_rows.size())
        return m_rows;
    QList<DailyRevenue> rows = m_rows;
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].total = analyticsLerp(m_from.at(i).total, m_rows.at(i).total, m_progress);
        rows[i].debt = analyticsLerp(m_from.at(i).debt, m_rows.at(i).debt, m_progress);
    }
    return rows;
}

// Draws from its arguments alone, in layers: grid and labels, the filled area, the two lines with
// their dots, and last the box for the touched day, which must lie on top.
void SalesTrendPlot::paint(QPainter &painter,
                           QSizeF size,
                           const QList<DailyRevenue> &rows,
                           std::optional<int> touched)
{
    namespace G = SalesTrendGeometry;
    const int n = int(rows.size());
    const QRectF plot = G::plot(size);
    const double yMax = G::yMaximum(rows);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps left and right alignment from being mirrored under a right-to-left layout.
    painter.setLayoutDirection(Qt::LeftToRight);
    QFont small = KitText::font(AppTextStyle::labelSmall);
    painter.setFont(small);
    for (const double value : G::axisValues(yMax)) {
        const qreal y = G::yOf(plot, value, yMax);
        painter.setPen(QPen(QColor(0xE3, 0xEA, 0xE6), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(ReportColors::muted());
        painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         analyticsCompactNumber(value));
    }
    const int step = G::labelStep(n);
    for (int position = 0; position < n; position += step) {
        if (const auto label = G::dayLabel(rows, position)) {
            // Centred under its point, but the first and last stay whole inside the chart.
            const qreal textWidth = painter.fontMetrics().horizontalAdvance(*label);
            // The inner std::max keeps the upper bound from falling below zero, which std::clamp
            // does not allow. In a chart 300 wide, a label 30 wide under a point at 290 would
            // start at 275 and is moved to 270.
            const qreal left = std::clamp(G::xOf(plot, position, n) - textWidth / 2, qreal(0),
                                          std::max(qreal(0), size.width() - textWidth));
            painter.drawText(QRectF(left, plot.bottom() + 8, textWidth, 14),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, *label);
        }
    }
    // An empty list still gets its grid. It has to leave here, with the painter restored, because
    // the code below takes the first and last point.
    if (n == 0) {
        painter.restore();
        return;
    }

    QList<QPointF> totals;
    QList<QPointF> debts;
    for (int i = 0; i < n; ++i) {
        totals.append({ G::xOf(plot, i, n), G::yOf(plot, rows.at(i).total, yMax) });
        debts.append({ G::xOf(plot, i, n), G::yOf(plot, rows.at(i).debt, yMax) });
    }
    const bool curved = G::curved(n);
    const QPainterPath totalLine = G::line(totals, curved);
    // Continues the line down to the baseline under the last day and back under the first, which
    // closes the region to fill.
    QPainterPath area = totalLine;
    area.lineTo(totals.last().x(), plot.bottom());
    area.lineTo(totals.first().x(), plot.bottom());
    area.closeSubpath();
    QColor fill = totalColor();
    fill.setAlphaF(0.08f);
    painter.fillPath(area, fill);
    painter.setBrush(Qt::NoBrush);
    const QPainterPath debtLine = G::line(debts, curved);
    // The total comes first, so the debt line stays visible where the two meet.
    for (const auto &[path, points, color] :
         { std::tuple(totalLine, totals, totalColor()), std::tuple(debtLine, debts, debtColor()) }) {
        painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        if (G::dotted(n)) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(color);
            for (const QPointF &point : points)
                painter.drawEllipse(point, 4, 4);
            // Without this reset the next drawPath() would fill the curve with the dots' colour.
            painter.setBrush(Qt::NoBrush);
        }
    }

    if (touched && *touched >= 0 && *touched < n) {
        const DailyRevenue &row = rows.at(*touched);
        const QString text = formatReportCurrency(row.total) + QStringLiteral(" TL\n")
                + formatReportCurrency(row.debt) + QStringLiteral(" TL");
        QFont bold = KitText::font(AppTextStyle::labelMedium, QFont::Bold);
        painter.setFont(bold);
        // The rectangle is far larger than the two short lines need, so the measured size is that
        // of the text without wrapping.
        const QSizeF textSize = QFontMetricsF(bold)
                                        .boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignHCenter, text)
                                        .size();
        const QSizeF boxSize(textSize.width() + 16, textSize.height() + 10);
        const QPointF anchor(totals.at(*touched).x(),
                             std::min(totals.at(*touched).y(), debts.at(*touched).y()));
        qreal left = std::clamp(anchor.x() - boxSize.width() / 2, qreal(0),
                                std::max(qreal(0), size.width() - boxSize.width()));
        // The box sits 10 above the higher of the two points. If it would leave the chart it goes
        // 10 below the lower one: with the higher point at 30 and a box 44 high the top would be
        // -24, so it flips.
        qreal top = anchor.y() - 10 - boxSize.height();
        if (top < 0)
            top = std::max(totals.at(*touched).y(), debts.at(*touched).y()) + 10;
        const QRectF box(QPointF(left, top), boxSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1A, 0x1F, 0x1C, 235));
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    painter.restore();
}

// The blended rows have as many days as m_rows, so the touched index fits both.
void SalesTrendPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, size(), shownRows(), m_touched);
}

// Uses the same plot rectangle as the painting, so a hit matches what is on screen. Moving out of
// reach gives an empty index and hides the box; an unchanged index costs no repaint.
void SalesTrendPlot::touch(QPointF position)
{
    const auto index = SalesTrendGeometry::touchedIndex(
            position.x(), SalesTrendGeometry::plot(size()), int(m_rows.size()));
    if (index == m_touched)
        return;
    m_touched = index;
    update();
}

void SalesTrendPlot::mouseMoveEvent(QMouseEvent *event)
{
    touch(event->position());
    QWidget::mouseMoveEvent(event);
}

// Lets a press select a day without a preceding move. Accepting the event keeps it from going on
// to the parent widget.
void SalesTrendPlot::mousePressEvent(QMouseEvent *event)
{
    touch(event->position());
    event->accept();
}

void SalesTrendPlot::leaveEvent(QEvent *event)
{
    if (m_touched) {
        m_touched.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

// --- CategoryDonut ---

CategoryDonut::CategoryDonut(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(CategoryDonutGeometry::kSize, CategoryDonutGeometry::kSize);
    m_animation = analyticsLinearAnimation(this, [this](qreal progress) {
        m_progress = progress;
        update();
    });
}

void CategoryDonut::setCategories(const QList<CategoryRevenue> &shown)
{
    const auto sections = CategoryDonutGeometry::sections(shown);
    if (sections.size() == m_sections.size()) {
        bool same = true;
        // Comparing sweeps is enough, because each start is the sum of the sweeps before it.
        for (int i = 0; i < sections.size() && same; ++i)
            same = sections.at(i).sweepDegrees == m_sections.at(i).sweepDegrees;
        if (same)
            return;
    }
    // Sections turn from where they stand now when their number stays, else they are drawn anew.
    m_from = m_sections.size() == sections.size() ? m_sections : QList<CategoryDonutGeometry::Section>();
    m_sections = sections;
    // There is nothing to blend from on the first fill or after a change in number, so the new
    // sections are shown as finished.
    if (m_from.isEmpty())
        m_progress = 1.0;
    else
        analyticsRestart(m_animation, m_progress);
    update();
}

void CategoryDonut::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const bool gaps = m_sections.size() > 1;
    for (int i = 0; i < m_sections.size(); ++i) {
        CategoryDonutGeometry::Section section = m_sections.at(i);
        // The index check covers an empty m_from: the target is then drawn whatever the progress
        // says.
        if (m_progress < 1.0 && i < m_from.size()) {
            section.startDegrees = analyticsLerp(m_from.at(i).startDegrees, section.startDegrees, m_progress);
            section.sweepDegrees = analyticsLerp(m_from.at(i).sweepDegrees, section.sweepDegrees, m_progress);
        }
        // Skipped without renumbering, so the sections after it keep the colours of their rows in
        // the list.
        if (section.sweepDegrees <= 0)
            continue;
        painter.setBrush(CategoryDonutGeometry::color(i));
        painter.drawPath(CategoryDonutGeometry::sectionPath(centre, section, gaps));
    }
}

// --- CategoryContribution ---

CategoryContribution::CategoryContribution(const QList<CategoryRevenue> &categories, QWidget *parent)
    : ReportPanel(new QWidget, kChartPadding, Qt::white, parent)
{
    m_box = new QBoxLayout(QBoxLayout::LeftToRight, content());
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(24);
    m_donut = new CategoryDonut(content());
    m_box->addWidget(m_donut, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    m_list = new QWidget(content());
    m_list->setObjectName(QStringLiteral("categoryList"));
    // A layout created with a widget as parent installs itself there, which is why it is reached
    // through layout() from here on.
    new QVBoxLayout(m_list);
    m_list->layout()->setContentsMargins(0, 0, 0, 0);
    m_list->layout()->setSpacing(10);
    m_box->addWidget(m_list, 1, Qt::AlignVCenter);
    setCategories(categories);
}

void CategoryContribution::setCategories(const QList<CategoryRevenue> &categories)
{
    // The ring and the list get the same shortened list, so position i has one colour in both.
    const auto shown = CategoryDonutGeometry::shown(categories);
    m_donut->setCategories(shown);
    fillList(shown);
}

void CategoryContribution::fillList(const QList<CategoryRevenue> &shown)
{
    // The cast holds because the constructor gives m_list a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(m_list->layout());
    // takeAt() hands over the layout item, and deleting an item does not delete its widget, so
    // both are freed here. It returns null once the column is empty, which ends the loop.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < shown.size(); ++i) {
        const CategoryRevenue &category = shown.at(i);
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("categoryRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *dot = new QLabel(row);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;")
                                   .arg(CategoryDonutGeometry::color(i).name()));
        line->addWidget(dot, 0, Qt::AlignVCenter);
        auto *name = new ReportElidedLabel(category.name, KitText::font(AppTextStyle::bodyMedium),
                                           ReportColors::ink(), row);
        name->setObjectName(QStringLiteral("categoryName"));
        // The stretch gives the name the width left over by the share and the revenue, so a long
        // name is what gets shortened.
        line->addWidget(name, 1);
        auto *share = KitText::label(CategoryDonutGeometry::shareText(category.sharePercent),
                                     KitText::font(AppTextStyle::labelMedium, QFont::Bold),
                                     ReportColors::muted(), row);
        share->setObjectName(QStringLiteral("categoryShare"));
        line->addWidget(share);
        auto *revenue = KitText::label(formatReportCurrency(category.revenue) + QStringLiteral(" TL"),
                                       KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                       ReportColors::ink(), row);
        revenue->setObjectName(QStringLiteral("categoryRevenue"));
        line->addWidget(revenue);
        column->addWidget(row);
    }
}

void CategoryContribution::resizeEvent(QResizeEvent *event)
{
    ReportPanel::resizeEvent(event);
    const bool beside = CategoryDonutGeometry::sideBySide(content()->width());
    // Most resizes do not cross the threshold and leave the layout alone.
    if (beside == m_sideBySide)
        return;
    m_sideBySide = beside;
    m_box->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The alignments must change with the direction. Stacked, the donut is centred across the
    // width, and the list has no alignment so that it fills the whole width.
    m_box->setAlignment(m_donut, beside ? Qt::AlignVCenter : Qt::AlignHCenter);
    m_box->setAlignment(m_list, beside ? Qt::AlignVCenter : Qt::Alignment());
}

// --- AnalyticsTab ---

AnalyticsTab::AnalyticsTab(Container &container, const DateRange &range, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_range(range)
{
    m_trendSlot = new ReportSlot;
    m_trendSlot->setObjectName(QStringLiteral("trendSection"));
    m_categorySlot = new ReportSlot;
    m_categorySlot->setObjectName(QStringLiteral("categorySection"));
    m_page = new ReportScrollView(
            { new ReportSectionHeader(QStringLiteral("Satış ve alacak eğilimi"),
                                      QStringLiteral("Günlük ciro ile vadeli satışların karşılaştırması"),
                                      QStringLiteral("Zaman serisi"), QStringLiteral("trending_up")),
              m_trendSlot,
              new ReportSectionHeader(QStringLiteral("Kategori katkısı"),
                                      QStringLiteral("Toplam cironun kategorilere göre paylaşımı"),
                                      QStringLiteral("Dağılım"), QStringLiteral("pie_chart")),
              m_categorySlot },
            [this] { return refreshFigures(); }, this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_page);
    // Comes last, because it fills the slots created above.
    watch();
}

void AnalyticsTab::setRange(const DateRange &range)
{
    // Setting the same range again keeps the charts and their subscriptions.
    if (range == m_range)
        return;
    m_range = range;
    watch();
}

// Moves the tab to the current range: old subscriptions end first, then the figures are cleared,
// and the new providers are listened to before their state is read, so a change in between is not
// missed.
void AnalyticsTab::watch()
{
    m_trendSubscription.cancel();
    m_categorySubscription.cancel();
    // A new range starts from its own loading cards, not from the previous range's charts.
    m_trend = nullptr;
    // Both figure pointers are cleared along with their slots, so the render functions do not
    // offer showReportFigure() a chart of the former range.
    m_categories = nullptr;
    m_trendSlot->setWidget(nullptr);
    m_categorySlot->setWidget(nullptr);
    const DateRange range = m_range;
    // A change is told while the container may still dispose; read once it is done.
    m_trendSubscription = m_container.listen(dailyRevenueProvider(range), this, [this, range] {
        // A call queued just before a range change still arrives afterwards; the captured range
        // then differs from m_range and the call is dropped. With the tab as context it is also
        // dropped if the tab is destroyed.
        QTimer::singleShot(0, this, [this, range] {
            if (range == m_range)
                renderTrend();
        });
    });
    m_categorySubscription = m_container.listen(categoryRevenueProvider(range), this, [this, range] {
        QTimer::singleShot(0, this, [this, range] {
            if (range == m_range)
                renderCategories();
        });
    });
    // Draws the present state at once instead of waiting for the first change to be told.
    renderTrend();
    renderCategories();
}

void AnalyticsTab::renderTrend()
{
    const DateRange range = m_range;
    // The callbacks in order: one invalidates the provider for the captured range, one passes new
    // rows to an existing chart so that it can animate, and one builds the chart. The last returns
    // the chart, which receives later rows, together with the panel that wraps it.
    showReportFigure<QList<DailyRevenue>, SalesTrendChart>(
            m_trendSlot, m_container.read(dailyRevenueProvider(range))->state(), m_trend,
            { 300, QStringLiteral("Satış eğilimi yüklenemedi."), QStringLiteral("trending_up"),
              QStringLiteral("Grafik için veri yok"),
              QStringLiteral("Seçili dönemde tamamlanmış satış bulunamadı.") },
            [this, range] { m_container.invalidate(dailyRevenueProvider(range)); },
            [](SalesTrendChart *chart, const QList<DailyRevenue> &rows) { chart->setRows(rows); },
            [](const QList<DailyRevenue> &rows) {
                auto *chart = new SalesTrendChart(rows);
                return std::pair<SalesTrendChart *, QWidget *>(chart, new ReportPanel(chart));
            });
}

void AnalyticsTab::renderCategories()
{
    const DateRange range = m_range;
    showReportFigure<QList<CategoryRevenue>, CategoryContribution>(
            m_categorySlot, m_container.read(categoryRevenueProvider(range))->state(), m_categories,
            { 260, QStringLiteral("Kategori dağılımı yüklenemedi."), QStringLiteral("category"),
              QStringLiteral("Kategori verisi yok"),
              QStringLiteral("Bu dönem için kategori dağılımı oluşturulamadı.") },
            [this, range] { m_container.invalidate(categoryRevenueProvider(range)); },
            [](CategoryContribution *panel, const QList<CategoryRevenue> &rows) {
                panel->setCategories(rows);
            },
            [](const QList<CategoryRevenue> &rows) {
                auto *panel = new CategoryContribution(rows);
                // CategoryContribution is itself a panel, so the same object serves as figure and
                // as outer widget.
                return std::pair<CategoryContribution *, QWidget *>(panel, panel);
            });
}

// Reloads both figures and finishes when neither is loading any more. Both are invalidated and
// read before the first wait, so the second does not have to wait for the first to finish.
QCoro::Task<void> AnalyticsTab::refreshFigures()
{
    const DateRange range = m_range;
    // Held in locals because the tab may be gone by the time a wait ends; after the first co_await
    // nothing here goes through this.
    Container &container = m_container;
    container.invalidate(dailyRevenueProvider(range));
    container.invalidate(categoryRevenueProvider(range));
    const auto daily = container.read(dailyRevenueProvider(range));
    const auto categories = container.read(categoryRevenueProvider(range));
    // The state is checked again after each signal, since a change need not mean that loading is
    // over. If the categories finish during this wait, the second loop is passed at once.
    while (daily->state().isLoading())
        co_await qCoro(daily.get(), &StateNotifierBase::changed);
    while (categories->state().isLoading())
        co_await qCoro(categories.get(), &StateNotifierBase::changed);
}

} // namespace korvane
