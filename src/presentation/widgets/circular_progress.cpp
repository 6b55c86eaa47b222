/*
 * Draws a 270-degree arc that turns clockwise once a second: an endless animation is started on
 * show and stopped on hide, and each of its ticks asks for a repaint that reads the current angle.
 */
#include "presentation/widgets/circular_progress.h"

#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

CircularProgress::CircularProgress(const QColor &color, int diameter, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_diameter(diameter)
    , m_spin(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CircularProgress::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, m_diameter / 9.0);
    // The pen straddles the path, so the box is inset by half the stroke to keep the arc's outer
    // edge inside the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, hence the minus sign: at
    // 90 degrees the start is -1440.
    const int start = int(-m_spin->currentValue().toDouble() * 16);
    painter.drawArc(box, start, 270 * 16);
}

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

} // namespace korvane
