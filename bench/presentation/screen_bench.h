#pragma once

// What the screen benchmarks share: turning the event loop until a screen got somewhere,
// counting a widget's paints and typing a code as a keyboard-wedge scanner does.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QWindow>

#include <memory>
#include <stdexcept>

namespace korvane::bench {

inline constexpr int kScreenWaitLimitMs = 30'000;

// The run's one T, made on first use and destroyed as the application object goes, before it is
// gone: a function's static would outlive it, and widgets, child processes or folders destroyed
// after it crash the exit. A T whose constructor throws is tried again on the next use. A T with a
// private constructor befriends runInstance<T>.
template<class T>
T &runInstance()
{
    static std::unique_ptr<T> instance;
    if (!instance) {
        instance.reset(new T);
        qAddPostRoutine([] { instance.reset(); });
    }
    return *instance;
}

// Turns the event loop until `done`; throws after the limit, so a stuck screen fails the run.
template<class Done>
void turnUntil(Done &&done, const char *what = "the screen did not get there in time")
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (timer.elapsed() > kScreenWaitLimitMs)
            throw std::runtime_error(what);
    }
}

// Counts the paints of the widgets it is installed on.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// `code` as the scanner types it into `window`, key after key without a pause, then Enter.
inline void wedgeType(QWindow *window, const QString &code)
{
    for (const QChar c : code) {
        QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(window, &enter);
}

} // namespace korvane::bench
