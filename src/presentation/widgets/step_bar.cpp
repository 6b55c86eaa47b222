/*
 * Draws a row of steps and animates the move from one to the next. The owner calls
 * setCurrentIndex, which remembers the step being left and restarts the animation; its ticks
 * update m_progress and repaint. Painting and hit testing both take their geometry from stepWidth
 * and signRect, so what is drawn and what can be tapped stay aligned. A tap only emits stepTapped
 * and does not change the current step.
 */
#include "presentation/widgets/step_bar.h"

#include "presentation/widgets/kit_icon.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

namespace {

const QColor kStepBarGrey(0x9C, 0xA3, 0xAF);
const QColor kStepBarLightGrey(0xD1, 0xD5, 0xDB);
const QColor kStepBarDoneFill(0xDC, 0xFC, 0xE7);
const QColor kStepBarDarkText(0x1F, 0x29, 0x37);
constexpr int kStepBarLabelGap = 4;
constexpr int kStepBarLabelHeight = 16;

// Blends linearly from one colour at t = 0 to the other at t = 1. Alpha is not carried over, so
// the result is opaque.
QColor stepBarMix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

} // namespace

StepBar::StepBar(QList<Step> steps, QWidget *parent)
    : QWidget(parent)
    , m_steps(std::move(steps))
{
    // One slot per step, empty at first. paintEvent reads a badge for every step index, so both
    // lists must keep the same length.
    for (qsizetype i = 0; i < m_steps.size(); ++i)
        m_badges << QString();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
}

void StepBar::setCurrentIndex(int index)
{
    // An index that is out of range or already current is ignored, so it does not restart the
    // animation.
    if (index == m_current || index < 0 || index >= count())
        return;
    // The step being left is kept so that paintEvent can fade it out. A move made during an
    // animation starts over from here, and only the latest pair of steps is blended.
    m_previous = m_current;
    m_current = index;
    m_progress = 0.0;
    m_animation->stop();
    m_animation->start();
    update();
}

QString StepBar::badge(int index) const
{
    return index >= 0 && index < m_badges.size() ? m_badges.at(index) : QString();
}

void StepBar::setBadge(int index, const QString &text)
{
    if (index < 0 || index >= m_badges.size() || m_badges.at(index) == text)
        return;
    m_badges[index] = text;
    update();
}

void StepBar::setAccentColor(const QColor &color)
{
    m_accent = color;
    update();
}

// All steps share one width, that of the widest label plus 8 and at least the sign's. Labels are
// measured in bold because the current one is drawn bold; this way the steps do not shift when the
// current one changes.
int StepBar::stepWidth() const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = kSignSize;
    for (const Step &step : m_steps)
        widest = std::max(widest, metrics.horizontalAdvance(step.label) + 8);
    return widest;
}

QSize StepBar::sizeHint() const
{
    const int n = count();
    // Three steps of width 60 need 3 * 60 + 2 * 28 + 8 = 244 across and 32 + 4 + 16 + 8 = 60 down.
    return { n * stepWidth() + std::max(0, n - 1) * kLineWidth + 8,
             kSignSize + kStepBarLabelGap + kStepBarLabelHeight + 8 };
}

QSize StepBar::minimumSizeHint() const
{
    return sizeHint();
}

QRect StepBar::signRect(int index) const
{
    const int n = count();
    const int step = stepWidth();
    const int total = n * step + std::max(0, n - 1) * kLineWidth;
    // Centres the whole row in the widget. At width 300, three steps of width 60 total 236, so the
    // row starts at 32, step 1 at 32 + 88 = 120 and its sign at 120 + 14 = 134.
    const int left = (width() - total) / 2 + index * (step + kLineWidth);
    return { left + (step - kSignSize) / 2, 4, kSignSize, kSignSize };
}

int StepBar::stepAt(const QPoint &pos) const
{
    const int step = stepWidth();
    for (int i = 0; i < count(); ++i) {
        const QRect sign = signRect(i);
        // The target is a column of the step's full width and the bar's full height, so the label
        // counts as well as the sign. The space between columns belongs to no step and gives -1.
        const QRect area(sign.center().x() - step / 2, 0, step, height());
        if (area.contains(pos))
            return i;
    }
    return -1;
}

void StepBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = stepAt(event->position().toPoint());
    if (index >= 0)
        Q_EMIT stepTapped(index);
}

void StepBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int step = stepWidth();
    for (int i = 0; i < count(); ++i) {
        const QRect sign = signRect(i);
        const bool done = i < m_current;
        const bool current = i == m_current;

        if (i + 1 < count()) {
            const int y = sign.center().y();
            // The line starts 2 px inside this step's column and ends about 2 px inside the next
            // one. It takes the accent once the step on its left is done.
            const int x0 = sign.center().x() + step / 2 - 2;
            painter.setPen(QPen(done ? m_accent : kStepBarLightGrey, 2));
            painter.drawLine(x0, y, x0 + kLineWidth + 4, y);
        }

        // The current step grows into its filled look; the one left fades out of it.
        qreal emphasis = 0.0;
        // At progress 0.25 of a move from step 1 to step 2, step 2 has emphasis 0.25 and step 1
        // has 0.75. At rest the current step has 1 and the others 0.
        if (current)
            emphasis = m_progress;
        else if (i == m_previous && m_progress < 1.0)
            emphasis = 1.0 - m_progress;

        QColor fill = done ? kStepBarDoneFill : QColor(Qt::white);
        QColor rim = done ? m_accent : kStepBarLightGrey;
        fill = stepBarMix(fill, m_accent, emphasis);
        rim = stepBarMix(rim, m_accent, emphasis);
        // The rim grows from 1.5 to 3. Half of it is taken off each side because the pen is
        // centred on the outline, which keeps the stroke inside the sign.
        const qreal rimWidth = 1.5 + emphasis * 1.5;
        const QRectF circle = QRectF(sign).adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2,
                                                    -rimWidth / 2);
        painter.setPen(QPen(rim, rimWidth));
        painter.setBrush(fill);
        painter.drawEllipse(circle);

        // Icon, icon colour and label switch at once with the index; only the circle's fill and
        // rim are blended.
        const QString icon = done ? QStringLiteral("check") : m_steps.at(i).icon;
        const QColor iconColor = current ? QColor(Qt::white) : done ? m_accent : kStepBarGrey;
        const QPixmap pixmap = KitIcon::pixmap(icon, iconColor, 18, devicePixelRatioF());
        painter.drawPixmap(QRectF(sign.center().x() - 9, sign.center().y() - 9, 18, 18), pixmap,
                           QRectF(pixmap.rect()));

        QFont labelFont = font();
        labelFont.setPixelSize(12);
        labelFont.setBold(current);
        painter.setFont(labelFont);
        painter.setPen(current ? m_accent : done ? kStepBarDarkText : kStepBarGrey);
        const QRect labelRect(sign.center().x() - step / 2, sign.bottom() + kStepBarLabelGap, step,
                              kStepBarLabelHeight);
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter, m_steps.at(i).label);

        const QString badgeText = m_badges.at(i);
        if (!badgeText.isEmpty()) {
            QFont badgeFont = font();
            badgeFont.setPixelSize(10);
            badgeFont.setBold(true);
            painter.setFont(badgeFont);
            const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(badgeText);
            // At least as wide as it is high, so a short text gives a circle: a text 6 wide stays
            // at 16, one 20 wide gives a pill of 28.
            const int w = std::max(16, textWidth + 8);
            const QRectF badge(sign.right() - w / 2.0 + 2, sign.top() - 6, w, 16);
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(QColor(0x15, 0x80, 0x3D));
            painter.drawRoundedRect(badge, 8, 8);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, badgeText);
        }
    }
}

} // namespace korvane
