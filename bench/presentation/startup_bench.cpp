// The program's cold start on the large shop against the least any start must do:
//   BM_ColdStart: the program's own entry (window, bootstrap, start-up checks, router) in a fresh
//     copy of a home folder whose preferences hold a session the loopback cloud issued, until the
//     signed-in shell is shown on one of its tabs; the counters give when the bootstrap and the
//     start-up checks had finished;
//   BM_ColdStart_Baseline: a bare main window shown and exposed, then a plain SQLite connection
//     to a copy of the same database running one integrity check.
// Every copy is made, and every start taken down, outside the timing.

#include "program_start.h"
#include "startup_home.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QWindow>

#include <optional>

namespace korvane::bench {
namespace {

const char *outcomeName(ProgramStart::Outcome outcome)
{
    switch (outcome) {
    case ProgramStart::Outcome::Shell:
        return "shell";
    case ProgramStart::Outcome::SignIn:
        return "the sign-in screen appeared: no session was restored";
    case ProgramStart::Outcome::Failure:
        return "the start failed";
    case ProgramStart::Outcome::Timeout:
        return "no first screen within the time limit";
    }
    return "";
}

StartupHome *preparedHome(benchmark::State &state)
{
    try {
        return &StartupHome::shared();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

void setAverage(benchmark::State &state, const char *name, double total)
{
    state.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

void setFileCounter(benchmark::State &state, const QString &path)
{
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_ColdStart(benchmark::State &state)
{
    StartupHome *prepared = preparedHome(state);
    if (!prepared)
        return;
    double bootstrapped = 0;
    double checked = 0;
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QTemporaryDir> home = prepared->copy();
        std::optional<ScopedHome> scoped(std::in_place, home->path());
        std::optional<ProgramStart> start;
        state.ResumeTiming();

        start.emplace();
        const ProgramStart::Outcome outcome = start->run();

        state.PauseTiming();
        bootstrapped += start->stages().bootstrapped;
        checked += start->stages().checked;
        if (outcome != ProgramStart::Outcome::Shell)
            failure = std::string(outcomeName(outcome)) + " (" + start->detail().toStdString()
                    + ")";
        start.reset();
        scoped.reset();
        home.reset();
        state.ResumeTiming();
        if (!failure.empty())
            break;
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    setAverage(state, "bootstrapped_ms", bootstrapped);
    setAverage(state, "checked_ms", checked);
    setFileCounter(state, prepared->databasePath());
}

void BM_ColdStart_Baseline(benchmark::State &state)
{
    StartupHome *prepared = preparedHome(state);
    if (!prepared)
        return;
    QTemporaryDir folder;
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("korvane_pos.db"));
    double windowMs = 0;
    bool sound = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        if (!QFile::copy(prepared->databasePath(), copy)) {
            state.SkipWithError("cannot copy the database");
            state.ResumeTiming();
            break;
        }
        std::optional<QMainWindow> window;
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        window.emplace();
        window->resize(1366, 768);
        window->show();
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        window->repaint();
        windowMs += msSince(clock);
        {
            SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
            sound = sound && db.execAndGet("PRAGMA integrity_check").getString() == "ok";
        }

        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!sound)
        state.SkipWithError("the integrity check did not pass");
    setAverage(state, "window_ms", windowMs);
    setFileCounter(state, copy);
}

BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ColdStart_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace korvane::bench
