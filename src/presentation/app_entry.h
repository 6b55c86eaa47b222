#pragma once

#include "providers/app/app_bootstrap.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMainWindow;
class QWidget;

namespace korvane {

class Container;

// The program's entry, run in its one window: crash reporting first, then the pre-application
// bootstrap inside it; on success the root container with the bootstrap's overrides and
// observers and the root view in it, on failure the branded failure screen with its error
// reference and a retry that runs the whole entry again. The splash is shown while the
// bootstrap runs, so the window is never empty.
class AppEntry : public QObject
{
    Q_OBJECT
public:
    struct Steps
    {
        std::function<void()> initCrashReporting;
        std::function<QCoro::Task<BootstrapResult>()> bootstrap;
        // Makes the root view in the container; the program's own MyApp when not given.
        std::function<QWidget *(Container &)> root;
    };

    // The program's own steps.
    static Steps programSteps();

    explicit AppEntry(QMainWindow &window, Steps steps = programSteps(), QObject *parent = nullptr);
    // Takes the root view down before its container.
    ~AppEntry() override;

    void start();
    // Takes down the root view, every overlay over the window and the root container, then runs
    // the entry again, so nothing that read the databases before survives (after a restore).
    void restart();

    Container *container() const { return m_container.get(); }

    // Crash reporting with the build's address, and the telemetry log's reports handed to it.
    static void initCrashReporting();

private:
    static QCoro::Task<> run(QPointer<AppEntry> self);
    void showRoot(QWidget *root);
    void showFailure(const std::exception_ptr &error);

    QPointer<QMainWindow> m_window;
    Steps m_steps;
    std::unique_ptr<Container> m_container;
};

} // namespace korvane
