#include "presentation/widgets/kit_painting.h"

#include "config/theme/app_colors.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace korvane {

void KitPainting::roundedBox(QPainter &painter,
                             const QRectF &rect,
                             qreal radius,
                             const QColor &fill,
                             const QColor &border,
                             qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = border.isValid() ? borderWidth / 2 : 0;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    painter.setPen(border.isValid() ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius - inset, radius - inset);
    painter.restore();
}

void KitPainting::addShadow(QWidget *widget, qreal blurRadius, qreal yOffset, qreal opacity)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blurRadius);
    shadow->setOffset(0, yOffset);
    shadow->setColor(AppColors::withOpacity(AppColors::ink, opacity));
    widget->setGraphicsEffect(shadow);
}

} // namespace korvane
