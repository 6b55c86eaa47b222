#include "support/widget_events.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace korvane::test {

bool wheelDown(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at,
                      widget->mapToGlobal(at),
                      QPoint(),
                      QPoint(0, -120),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

} // namespace korvane::test
