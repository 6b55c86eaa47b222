#include "support/widget_events.h"

#include <QAbstractButton>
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

QString shownText(const QAbstractButton *button)
{
    const QString text = button->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            ++i;
            if (i == text.size())
                break;
        }
        shown += text.at(i);
    }
    return shown;
}

} // namespace korvane::test
