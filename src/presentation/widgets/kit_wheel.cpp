#include "presentation/widgets/kit_wheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSlider>
#include <QWheelEvent>

namespace korvane {
namespace {

bool isValueWidget(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
            || qobject_cast<const QSlider *>(widget);
}

// One filter for every guarded widget: an unfocused one hands the wheel to the scroll areas
// around it, nearest first, until one scrolls. The application would pass an unhandled wheel to
// the parents only when it came from the window system; handing it on here holds for every wheel.
class WheelGuard final : public QObject
{
public:
    static WheelGuard &instance()
    {
        static WheelGuard *guard = new WheelGuard;
        return *guard;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->hasFocus())
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        event->ignore();
        for (QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(outer);
            if (!area)
                continue;
            QWidget *viewport = area->viewport();
            QWheelEvent handed(widget->mapTo(viewport, wheel->position()),
                               wheel->globalPosition(),
                               wheel->pixelDelta(),
                               wheel->angleDelta(),
                               wheel->buttons(),
                               wheel->modifiers(),
                               wheel->phase(),
                               wheel->inverted(),
                               wheel->source(),
                               wheel->pointingDevice());
            handed.ignore();
            QCoreApplication::sendEvent(viewport, &handed);
            if (handed.isAccepted()) {
                event->accept();
                break;
            }
        }
        return true;
    }
};

} // namespace

void KitWheel::guard(QWidget *widget)
{
    if (!isValueWidget(widget))
        return;
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(&WheelGuard::instance());
}

void KitWheel::unguard(QWidget *widget)
{
    widget->removeEventFilter(&WheelGuard::instance());
}

} // namespace korvane
