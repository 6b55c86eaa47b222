/*
 * Paints a rounded progress bar whose fill width and colour both follow one stored fraction.
 * Setting the fraction schedules a repaint, which reads it again.
 */
#include "presentation/pages/update/update_progress_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane {

UpdateProgressBar::UpdateProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updateProgressBar"));
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UpdateProgressBar::setProgress(double progress)
{
    // Values outside 0 to 1 are cut to the range, so painting never gets a fill wider than the
    // track from them.
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

QColor UpdateProgressBar::fillColor() const
{
    // Tested from the highest threshold down, since 0.95 would also pass the 0.5 test.
    if (m_progress >= 0.9)
        return QColor(0x16, 0xA3, 0x4A);
    if (m_progress >= 0.5)
        return QColor(0x06, 0xB6, 0xD4);
    return QColor(0x3B, 0x82, 0xF6);
}

void UpdateProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2.0;
    painter.setBrush(QColor(0xE5, 0xE7, 0xEB));
    painter.drawRoundedRect(track, radius, radius);
    if (m_progress <= 0.0)
        return;
    QRectF filled = track;
    // At least as wide as high, so small values keep round ends: 240 wide at 0.01 gives 12, not
    // 2.4.
    filled.setWidth(std::max(track.height(), track.width() * m_progress));
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter.setClipPath(clip);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(filled, radius, radius);
}

} // namespace korvane
