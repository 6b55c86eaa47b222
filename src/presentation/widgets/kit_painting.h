#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace korvane {

// Drawing shared by the kit's hand-painted boxes (surfaces, cards, badges, chips, banners).
struct KitPainting
{
    // A rounded box filled with `fill` and, when `border` is valid, outlined `borderWidth` wide
    // inside `rect`.
    static void roundedBox(QPainter &painter,
                           const QRectF &rect,
                           qreal radius,
                           const QColor &fill,
                           const QColor &border = QColor(),
                           qreal borderWidth = 1.0);

    // A soft drop shadow under `widget` (its elevation in logical pixels), in ink at the given
    // opacity. It is blurred from the widget's outline once for each size the widget takes, so a
    // widget whose outline changes at one size keeps the shadow of its first paint there.
    static void addShadow(QWidget *widget, qreal blurRadius, qreal yOffset, qreal opacity);
};

} // namespace korvane
