/*
 * Shows progress through a fixed number of steps, either as bars or as numbered dots joined by
 * lines. setCurrentIndex stores the old and new index and runs m_progress from 0 to 1; the paint
 * methods work out each step's look for both indexes and blend them by that value. The widget lets
 * mouse events pass through, so it only displays.
 */
#include "presentation/widgets/step_indicator.h"

#include "presentation/widgets/kit_motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace korvane {

namespace {

const QColor kStepIndicatorMuted(0x61, 0x70, 0x69);
constexpr int kStepIndicatorGlow = 4;

// Blends all four channels, alpha included, from the first colour at t = 0 to the second at t = 1.
QColor stepIndicatorMix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

StepIndicator::StepIndicator(int steps, Look look, QWidget *parent)
    : QWidget(parent)
    , m_count(std::max(1, steps))
    , m_look(look)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
}

void StepIndicator::setCurrentIndex(int index)
{
    // Out-of-range values land on the nearest end: with four steps, 9 becomes 3 and -1 becomes 0.
    index = std::clamp(index, 0, m_count - 1);
    if (index == m_current)
        return;
    m_previous = m_current;
    m_current = index;
    m_animation->stop();
    // The duration is asked for at every move, so a change in what KitMotion returns applies from
    // the next one.
    m_animation->setDuration(KitMotion::duration(kAnimationMs));
    // With a duration of zero the animation is not started, so progress goes straight to 1 and the
    // repaint below shows the final state.
    m_progress = m_animation->duration() > 0 ? 0.0 : 1.0;
    if (m_animation->duration() > 0)
        m_animation->start();
    update();
}

void StepIndicator::setBarHeight(int height)
{
    m_barHeight = std::max(1, height);
    // The size hints depend on the bar height, so the parent layout has to ask for them again.
    updateGeometry();
    update();
}

// Takes the current index as a parameter so that paintDots can also ask for a step's state before
// the move.
StepIndicator::StepState StepIndicator::stateFor(int index, int current) const
{
    if (index < current)
        return StepState::Done;
    return index == current ? StepState::Current : StepState::Coming;
}

StepIndicator::StepState StepIndicator::stepState(int index) const
{
    return stateFor(index, m_current);
}

QColor StepIndicator::segmentColor(int index) const
{
    if (m_look == Look::Bars)
        return index <= m_current ? green() : grey();
    return index < m_current ? green() : grey();
}

qreal StepIndicator::dotSize(StepState state) const
{
    return state == StepState::Current ? kCurrentDotSize : kDotSize;
}

QRectF StepIndicator::stepRect(int index) const
{
    if (m_look == Look::Bars) {
        // The gaps lie only between bars, so four bars share the width less three gaps.
        const qreal w = (width() - kBarGap * (m_count - 1)) / qreal(m_count);
        return { index * (w + kBarGap), (height() - m_barHeight) / 2.0, w, qreal(m_barHeight) };
    }
    // Each dot owns a slot as wide as the largest dot; the lines fill what is left.
    const qreal slot = kCurrentDotSize + 2 * kStepIndicatorGlow;
    // A single dot has no line, and the check avoids dividing by zero. Below the width of all
    // slots together the value would turn negative; minimumSizeHint asks for 16 more per step.
    const qreal line = m_count > 1 ? (width() - slot * m_count) / (m_count - 1) : 0;
    // This is the size for the current state, not the animated one, which is why paintDots works
    // out its own rectangles.
    const qreal size = dotSize(stepState(index));
    const qreal cx = slot / 2 + index * (slot + line);
    return { cx - size / 2, height() / 2.0 - size / 2, size, size };
}

QSize StepIndicator::sizeHint() const
{
    if (m_look == Look::Bars)
        return { 200, m_barHeight };
    return { 240, kCurrentDotSize + 2 * kStepIndicatorGlow };
}

QSize StepIndicator::minimumSizeHint() const
{
    if (m_look == Look::Bars)
        return { m_count * 8, m_barHeight };
    return { m_count * (kCurrentDotSize + 2 * kStepIndicatorGlow + 16),
             kCurrentDotSize + 2 * kStepIndicatorGlow };
}

void StepIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look == Look::Bars)
        paintBars(painter);
    else
        paintDots(painter);
}

void StepIndicator::paintBars(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_count; ++i) {
        // The same rule as segmentColor for bars, applied to the old index. Moving from 1 to 3
        // turns bars 2 and 3 from grey to green, while the others blend between equal colours and
        // stay as they are.
        const QColor before = i <= m_previous ? green() : grey();
        painter.setBrush(stepIndicatorMix(before, segmentColor(i), m_progress));
        const QRectF r = stepRect(i);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
}

void StepIndicator::paintDots(QPainter &painter)
{
    const qreal slot = kCurrentDotSize + 2 * kStepIndicatorGlow;
    const qreal line = m_count > 1 ? (width() - slot * m_count) / (m_count - 1) : 0;
    const qreal cy = height() / 2.0;
    for (int i = 0; i + 1 < m_count; ++i) {
        // Strictly less, unlike the bars, to match the rule for lines in segmentColor.
        const QColor before = i < m_previous ? green() : grey();
        painter.setPen(Qt::NoPen);
        painter.setBrush(stepIndicatorMix(before, segmentColor(i), m_progress));
        // Line i comes after i + 1 slots and i earlier lines, so it spans exactly the space
        // between two slots.
        painter.drawRect(QRectF(slot * (i + 1) + line * i, cy - 1, line, 2));
    }
    for (int i = 0; i < m_count; ++i) {
        const StepState from = stateFor(i, m_previous);
        const StepState to = stepState(i);
        const auto fillOf = [](StepState s) { return s == StepState::Coming ? QColor(Qt::white) : green(); };
        const auto rimOf = [](StepState s) { return s == StepState::Coming ? grey() : green(); };
        const qreal size = dotSize(from) + (dotSize(to) - dotSize(from)) * m_progress;
        const qreal cx = slot / 2 + i * (slot + line);
        const QRectF dot(cx - size / 2, cy - size / 2, size, size);
        const qreal glowFrom = from == StepState::Current ? 1.0 : 0.0;
        // The halo fades in on the step being entered and out on the one being left. Halfway
        // through, both have 0.5, which gives an alpha of 0.09.
        const qreal glow = glowFrom + ((to == StepState::Current ? 1.0 : 0.0) - glowFrom) * m_progress;
        if (glow > 0.0) {
            QColor halo = green();
            halo.setAlphaF(0.18 * glow);
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            // Drawn before the dot, so that only the ring outside it remains visible.
            painter.drawEllipse(dot.adjusted(-kStepIndicatorGlow, -kStepIndicatorGlow,
                                             kStepIndicatorGlow, kStepIndicatorGlow));
        }
        painter.setPen(QPen(stepIndicatorMix(rimOf(from), rimOf(to), m_progress), 1.5));
        painter.setBrush(stepIndicatorMix(fillOf(from), fillOf(to), m_progress));
        // Inset by half the 1.5 pen, so the rim's outer edge matches the dot's size.
        painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        // The mark follows the new state at once and is not blended. Its points are fractions of
        // the dot's size, so it scales while a dot shrinks from current to done.
        if (to == StepState::Done) {
            QPainterPath check;
            check.moveTo(cx - size * 0.22, cy + size * 0.02);
            check.lineTo(cx - size * 0.06, cy + size * 0.18);
            check.lineTo(cx + size * 0.24, cy - size * 0.16);
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
            // A finished step shows the check mark in place of its number.
            continue;
        }
        QFont number = font();
        number.setBold(true);
        number.setPixelSize(to == StepState::Current ? 13 : 11);
        painter.setFont(number);
        painter.setPen(to == StepState::Current ? QColor(Qt::white) : kStepIndicatorMuted);
        // Indexes start at 0, the numbers shown at 1.
        painter.drawText(dot, Qt::AlignCenter, QString::number(i + 1));
    }
}

} // namespace korvane
