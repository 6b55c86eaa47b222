/*
 * Turns Qt's application state changes and aboutToQuit into the signals resumed() and detached().
 * handleApplicationState compares the reported state with the last one, while notifyResumed and
 * notifyDetached let a caller raise the signals by hand. The last state and two flags decide what
 * counts as a repeat.
 */
#include "platform/lifecycle/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace korvane {

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    connect(app, &QCoreApplication::aboutToQuit, this, &AppLifecycle::notifyDetached);
    if (auto *gui = qobject_cast<QGuiApplication *>(app)) {
        // Starting from the present state lets an object made while the program is already active
        // treat the next activation as a return.
        m_state = gui->applicationState();
        m_wasActive = m_state == Qt::ApplicationActive;
        connect(gui,
                &QGuiApplication::applicationStateChanged,
                this,
                &AppLifecycle::handleApplicationState);
    }
}

AppLifecycle &AppLifecycle::instance()
{
    // Owned by the application object, so it goes with it and a later one gets its own.
    static QPointer<AppLifecycle> lifecycle;
    if (!lifecycle)
        lifecycle = new AppLifecycle(QCoreApplication::instance());
    return *lifecycle;
}

void AppLifecycle::handleApplicationState(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = std::exchange(m_state, state);
    if (state != Qt::ApplicationActive || previous == Qt::ApplicationActive)
        return;
    // From an inactive start, the reports Active, Inactive, Active emit once: the first Active
    // only sets m_wasActive, the second is a return.
    const bool returning = m_wasActive;
    m_wasActive = true;
    if (returning)
        Q_EMIT resumed();
}

void AppLifecycle::notifyResumed()
{
    Q_EMIT resumed();
}

void AppLifecycle::notifyDetached()
{
    if (std::exchange(m_detached, true))
        return;
    Q_EMIT detached();
}

} // namespace korvane
