#pragma once

#include <QElapsedTimer>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {
class AppEntry;
class MainWindow;
} // namespace korvane

namespace korvane::bench {

// One start of the program as its main does it: the window and the entry with the program's
// own steps (its bootstrap observed, not changed) in the home folder KORVANE_HOME names, the event
// loop turned until the first screen the user can work with. Going away takes the program down the
// way a test does (the window, the entry and its container, the session lock, the database
// connection, the preference store), so the next start in this process begins from nothing.
class ProgramStart
{
public:
    enum class Outcome {
        // The signed-in shell is shown on one of its tabs.
        Shell,
        // The router stopped at the sign-in screen: no session was restored.
        SignIn,
        // The entry's or the start-up checks' failure screen.
        Failure,
        // None of those came within the time limit.
        Timeout,
    };

    // Milliseconds from the start until each stage was first seen.
    struct Stages
    {
        // The pre-application bootstrap had finished (the root container exists).
        double bootstrapped = 0;
        // The start-up checks had passed (the routed application exists).
        double checked = 0;
        // The outcome.
        double finished = 0;
    };

    explicit ProgramStart(QSize windowSize = QSize(1366, 768));
    ~ProgramStart();
    ProgramStart(const ProgramStart &) = delete;
    ProgramStart &operator=(const ProgramStart &) = delete;

    // Starts the entry and turns the event loop until an outcome; the shell is painted once
    // before Shell is answered.
    Outcome run(int timeoutMs = 120'000);

    const Stages &stages() const { return m_stages; }
    // What the failure screen says, or where the router stopped.
    const QString &detail() const { return m_detail; }

private:
    std::optional<Outcome> outcomeNow();

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QElapsedTimer m_clock;
    Stages m_stages;
    std::shared_ptr<double> m_bootstrapped = std::make_shared<double>(0);
    QString m_detail;
};

} // namespace korvane::bench
