#include "presentation/pages/splash_painting.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace korvane {
namespace {

QPixmap canvas(int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap SplashPainting::mark(int size, qreal dpr)
{
    QPixmap pixmap = canvas(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    const qreal s = size / 96.0;

    // A green disc with a gold arc on its rim: turning, it reads as progress.
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(kBrandGreen));
    fill.setColorAt(1, QColor(kBrandDarkGreen));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box.adjusted(4 * s, 4 * s, -4 * s, -4 * s));

    QPen rim(QColor(kGold), 6 * s, Qt::SolidLine, Qt::RoundCap);
    p.setPen(rim);
    p.setBrush(Qt::NoBrush);
    p.drawArc(box.adjusted(10 * s, 10 * s, -10 * s, -10 * s), 60 * 16, 110 * 16);
    QPen faint(QColor(255, 255, 255, 70), 6 * s, Qt::SolidLine, Qt::RoundCap);
    p.setPen(faint);
    p.drawArc(box.adjusted(10 * s, 10 * s, -10 * s, -10 * s), 200 * 16, 130 * 16);

    // The letter K drawn as strokes, independent of any font.
    QPen letter(Qt::white, 9 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(letter);
    p.drawLine(QPointF(37 * s, 30 * s), QPointF(37 * s, 66 * s));
    p.drawLine(QPointF(62 * s, 30 * s), QPointF(41 * s, 49 * s));
    p.drawLine(QPointF(44 * s, 47 * s), QPointF(63 * s, 66 * s));
    return pixmap;
}

QPixmap SplashPainting::icon(Icon icon, const QColor &color, int size, qreal dpr)
{
    QPixmap pixmap = canvas(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Shield: {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        shield.cubicTo(20, 13, 17, 18.5, 12, 21.5);
        shield.cubicTo(7, 18.5, 4, 13, 4, 5.5);
        shield.closeSubpath();
        QColor tint = color;
        tint.setAlphaF(0.14);
        p.setBrush(tint);
        p.drawPath(shield);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({ QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5) }));
        break;
    }
    case Icon::Error: {
        QColor tint = color;
        tint.setAlphaF(0.14);
        p.setBrush(tint);
        p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
        break;
    }
    case Icon::Copy:
        p.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2, 2);
        p.drawPolyline(QPolygonF({ QPointF(5.5, 15.5),
                                   QPointF(4.5, 15.5),
                                   QPointF(3.5, 14.5),
                                   QPointF(3.5, 4.5),
                                   QPointF(4.5, 3.5),
                                   QPointF(14.5, 3.5),
                                   QPointF(15.5, 4.5),
                                   QPointF(15.5, 5.5) }));
        break;
    case Icon::Check:
        p.drawPolyline(QPolygonF({ QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7) }));
        break;
    case Icon::Refresh: {
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
        p.drawPolyline(QPolygonF({ QPointF(16, 2.5), QPointF(16.5, 6.5), QPointF(12.5, 7.5) }));
        break;
    }
    case Icon::ChevronDown:
        p.drawPolyline(QPolygonF({ QPointF(6, 9), QPointF(12, 15), QPointF(18, 9) }));
        break;
    case Icon::ChevronUp:
        p.drawPolyline(QPolygonF({ QPointF(6, 15), QPointF(12, 9), QPointF(18, 15) }));
        break;
    }
    return pixmap;
}

} // namespace korvane
