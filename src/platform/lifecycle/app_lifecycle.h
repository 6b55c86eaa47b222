#pragma once

#include <QObject>

namespace korvane {

// The application's comings and goings as the shell reacts to them: resumed() when the user
// returns to the program (it becomes the active application again after being inactive, hidden
// or suspended; the first activation at start is not a return), detached() once when it is
// about to quit. Fed by QGuiApplication and QCoreApplication when they exist, and by hand.
class AppLifecycle final : public QObject
{
    Q_OBJECT

public:
    // Wires itself to the application object that exists now, if any.
    explicit AppLifecycle(QObject *parent = nullptr);

    // The process-wide instance; first use after the application object exists.
    static AppLifecycle &instance();

    // What QGuiApplication::applicationStateChanged reports; public for hosts without one.
    void handleApplicationState(Qt::ApplicationState state);
    void notifyResumed();
    // Emits detached() unless it was already emitted.
    void notifyDetached();

Q_SIGNALS:
    void resumed();
    void detached();

private:
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
    bool m_wasActive = false;
    bool m_detached = false;
};

} // namespace korvane
