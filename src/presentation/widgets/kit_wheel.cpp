#include "presentation/widgets/kit_wheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

namespace korvane {
namespace {

bool isValueWidget(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
            || qobject_cast<const QSlider *>(object);
}

bool hasRange(const QScrollBar *bar)
{
    return bar && bar->maximum() > bar->minimum();
}

bool canScroll(const QAbstractScrollArea *area)
{
    return hasRange(area->verticalScrollBar()) || hasRange(area->horizontalScrollBar());
}

// Sees every event of the application before its receiver: the wheel over a value widget, and
// each widget's polish, where a value widget that would take the focus from the wheel is made
// to take it only from a click or the keyboard.
class WheelGuard final : public QObject
{
public:
    explicit WheelGuard(QObject *parent)
        : QObject(parent)
    { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (isValueWidget(watched)) {
                auto *widget = static_cast<QWidget *>(watched);
                if (widget->focusPolicy() == Qt::WheelFocus)
                    widget->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        }
        if (event->type() != QEvent::Wheel || !isValueWidget(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        auto *wheel = static_cast<QWheelEvent *>(event);
        QList<QAbstractScrollArea *> areas;
        for (QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(outer); area && canScroll(area))
                areas.append(area);
        }
        if (areas.isEmpty() && widget->hasFocus())
            return false;
        wheel->ignore();
        // Handed on here rather than left to the application, which passes an unhandled wheel
        // to the parents only when it came from the window system.
        for (QAbstractScrollArea *area : std::as_const(areas)) {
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
                wheel->accept();
                break;
            }
        }
        return true;
    }
};

} // namespace

void KitWheel::install(QApplication &app)
{
    static const char *const installed = "korvaneWheelGuard";
    if (app.property(installed).toBool())
        return;
    app.setProperty(installed, true);
    app.installEventFilter(new WheelGuard(&app));
}

} // namespace korvane
