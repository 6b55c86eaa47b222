/*
 * Runs the standard start-up steps with a scripted printing runtime and a hand-driven clock. Each
 * table row picks how the runtime start ends; the step object supplies the services and records
 * their calls, and the captured log shows what was reported. The clock moves just in the row whose
 * start hangs, which pins the limit to the millisecond. In each row the start-up as a whole must
 * pass.
 */
#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "support/captured_log.h"
#include "support/coro_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane::test {
namespace {

// The first two differ in the summary returned, the third waits on the completer, and the last
// raises an exception.
enum class PrintStart { recovered, nothingRecovered, hangs, throws };

// The start-up's printing step alone: the runtime start as the case says, and a configuration
// fetch that answers at once.
struct PrintStartupStep
{
    PrintStart start;
    QStringList calls;
    // Holds back the hanging start until the test completes it at the end of the row.
    Completer<PrintRecoverySummary> hung;

    // Both functions capture this object's address, so it has to outlive the run that uses them.
    StartupDiagnostics::Services services()
    {
        StartupDiagnostics::Services s;
        s.startPrintingRuntime = [this]() -> QCoro::Task<PrintRecoverySummary> {
            // Noted before the outcome is chosen, so a start that throws or hangs is recorded too.
            calls << QStringLiteral("start");
            if (start == PrintStart::throws)
                throw std::runtime_error("spooler unreachable");
            if (start == PrintStart::hangs) {
                // Kept in a local, so the future lives in the coroutine's frame while it is
                // suspended.
                auto waiting = hung.future();
                co_return co_await waiting;
            }
            // The 2 and 1 come back in the expected log line as 2 requeued and 1 awaiting
            // confirmation. An empty summary must log nothing.
            co_return start == PrintStart::recovered ? PrintRecoverySummary { 2, 1 }
                                                     : PrintRecoverySummary {};
        };
        s.fetchRemoteConfig = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("remote");
            co_return;
        };
        return s;
    }
};

TEST(PrintStartupStepTest, StartsTheRuntimeWithinItsLimitAndReportsWhatItRecovered)
{
    const struct
    {
        const char *what;
        PrintStart start;
        // How far the clock must move for the run to end; 0 means it ends without the clock.
        qint64 advanceMs;
        QStringList calls;
        QStringList lines;
    } cases[] = {
        { "jobs recovered",
          PrintStart::recovered,
          0,
          { "start", "remote" },
          { "Print recovery: 2 safely requeued, 1 awaiting user confirmation." } },
        { "nothing recovered", PrintStart::nothingRecovered, 0, { "start", "remote" }, {} },
        // A slow start counts as nothing recovered and the fetch still runs.
        { "start times out",
          PrintStart::hangs,
          StartupDiagnostics::kPrintingRuntimeLimitMs,
          { "start", "remote" },
          {} },
        // A failed start skips the rest of the step, and the start-up goes on.
        { "start fails",
          PrintStart::throws,
          0,
          { "start" },
          { "Printing runtime startup failed: spooler unreachable" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new step for each row, so calls from one row cannot show up in the next.
        PrintStartupStep step { c.start, {}, {} };
        CapturedLog log;
        ManualTimerSource timers;
        const auto outcome = start(StartupDiagnostics::run(
                StartupDiagnostics::standardSteps(step.services(), timers)));
        if (c.advanceMs > 0) {
            // Stops one millisecond short to show that the run is still waiting; the single step
            // that follows reaches the limit exactly.
            timers.advanceMs(c.advanceMs - 1);
            EXPECT_FALSE(outcome->value.has_value()) << "not before the limit";
            timers.advanceMs(1);
        }
        ASSERT_TRUE(outcome->value.has_value());
        // Holds for the throwing row as well: a printing failure is logged but does not fail the
        // start-up.
        EXPECT_TRUE(outcome->value->passed);
        EXPECT_EQ(step.calls, c.calls);
        // Both messages in the table begin with this prefix, so lines logged by other steps are
        // left out. A mismatch prints the full log.
        QStringList printing = CapturedLog::startingWith(QStringLiteral("Print"));
        EXPECT_EQ(printing, c.lines) << CapturedLog::lines().join(QLatin1Char('\n')).toStdString();
        // After a timeout the start coroutine is still suspended. Completing it here lets it
        // finish while the step it refers to still exists; in the other rows nothing is waiting.
        step.hung.complete(PrintRecoverySummary {});
    }
}

} // namespace
} // namespace korvane::test
