/*
 * Drives the error boundary through its entry points: Qt log messages, a guarded callback, a
 * detached coroutine, a directly reported uncaught error and std::terminate. The error or message
 * goes in at one end, and the checks look at the telemetry entry and crash report that come out at
 * the other. A reference computed from the error text ties the two together, so a test can work
 * out the expected correlation id from the text alone. The boundary writes to the process-wide
 * TelemetryService, which the fixture must point at its own folder before anything is logged.
 */
#include "domain/services/error_boundary.h"

#include "domain/services/detached_task.h"
#include "domain/services/telemetry_service.h"
#include "platform/errors/app_error.h"
#include "support/telemetry_capture.h"
#include "support/test_support.h"

#include <QMessageLogContext>

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Pins the reference to fixed values, since a changed hash would break the link to references
// already written down. The text appears as "ERR-" and six upper-case hex digits, padded with
// zeros: the empty text gives ERR-000001.
TEST(ErrorReference, IsTheFinalisedOneAtATimeHashOfTheUtf16Text)
{
    const std::vector<std::pair<QString, QString>> table = {
        { "abc", "ERR-131F88" },
        { "", "ERR-000001" }, // a zero hash counts as 1
        { "a", "ERR-2E944C" },
        { "Exception: boom", "ERR-6DFF86" },
        { "Bad state: No element", "ERR-3E65CD" },
        { "ğüşİ", "ERR-213E4D" },
        { "😀 emoji", "ERR-CE67F6" }, // a surrogate pair hashes as its two code units
    };
    for (const auto &[text, reference] : table) {
        EXPECT_EQ(ErrorBoundary::generateErrorReference(text), reference) << text;
        // The second call shows that the result depends on the text alone and not on a counter or
        // seed kept between calls.
        EXPECT_EQ(ErrorBoundary::generateErrorReference(text), reference) << "not stable: " << text;
    }
}

// The boundary reports through the process-wide telemetry log; each test points it at a fresh
// folder and records what it logs and sends.
class ErrorBoundaryTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the folder exists and the capture is in
    // place when the service is configured.
    ErrorBoundaryTest() { TelemetryService::instance().configure(m_documents.path()); }

    test::TempDir m_documents;
    test::TelemetryCapture m_capture { TelemetryService::instance() };
};

// Checks level and forwarding separately, because the Qt message type alone settles neither.
TEST_F(ErrorBoundaryTest, QtMessagesAreLoggedByWeightUnderTheirReference)
{
    struct Case
    {
        QtMsgType type;
        const char *category;
        QString message;
        LogLevel level;
        bool reported;
    };
    // The first two rows follow the Qt type: a warning stays local and a critical one is sent on.
    // The last two do not: the fatal message about the platform plugin is logged as a mere
    // warning, and the refused connection keeps its critical level but is not sent.
    const std::vector<Case> cases = {
        { QtWarningMsg,
          "default",
          "QLayout: Attempting to add QLayout \"\" to QWidget \"\"",
          LogLevel::warning,
          false },
        { QtCriticalMsg,
          "default",
          "QPainter::begin: Paint device returned engine == 0",
          LogLevel::critical,
          true },
        { QtFatalMsg,
          "qt.qpa.plugin",
          "Could not load the Qt platform plugin \"xcb\"",
          LogLevel::warning,
          false },
        { QtCriticalMsg, "qt.network.ssl", "Connection refused", LogLevel::critical, false },
    };
    for (const Case &c : cases) {
        // The capture lives as long as the whole test, so it is emptied here to let at(0) and the
        // size checks speak of the current row only.
        m_capture.entries.clear();
        m_capture.crashes.clear();
        const QMessageLogContext context("widget.cpp", 12, "void Widget::paint()", c.category);
        ErrorBoundary::handleQtMessage(c.type, context, c.message);

        ASSERT_EQ(m_capture.entries.size(), 1u) << c.message;
        const TelemetryEvent &entry = m_capture.entries.at(0);
        // The source file, line and function of the Qt context are joined into one field:
        // "widget.cpp", 12 and "void Widget::paint()" become "widget.cpp:12 void Widget::paint()".
        EXPECT_EQ(entry.event(),
                  QStringLiteral("error:qt_message | library:%1 | context:widget.cpp:12 void "
                                 "Widget::paint()")
                          .arg(QLatin1String(c.category)));
        EXPECT_EQ(entry.level(), c.level) << c.message;
        EXPECT_EQ(entry.correlationId(), ErrorBoundary::generateErrorReference(c.message));
        EXPECT_EQ(entry.errorMessage(), c.message);
        // Qt hands over no stack trace, so the boundary has to supply one itself.
        EXPECT_FALSE(QString::fromStdString(entry.data()["stack_trace"]).trimmed().isEmpty());
        ASSERT_EQ(m_capture.crashes.size(), c.reported ? 1u : 0u) << c.message;
        if (c.reported) {
            EXPECT_TRUE(m_capture.crashes.at(0).tags.contains(
                    std::pair<QString, QString>("error_reference", entry.correlationId())));
        }
    }
}

TEST_F(ErrorBoundaryTest, InstalledHandlerTakesQtWarningsAndLeavesDebugOutputAlone)
{
    ErrorBoundary::install();
    ErrorBoundary::install(); // a second install must not chain the handler to itself
    qDebug("plain debug line");
    qInfo("plain info line");
    EXPECT_TRUE(m_capture.entries.empty());

    // Qt fills in the format before calling the handler, so the reference is taken from "boundary
    // probe 7" and not from the text with %d.
    qWarning("boundary probe %d", 7);
    ASSERT_EQ(m_capture.entries.size(), 1u);
    EXPECT_TRUE(m_capture.entries.at(0).event().startsWith("error:qt_message | library:default"));
    EXPECT_EQ(m_capture.entries.at(0).correlationId(),
              ErrorBoundary::generateErrorReference("boundary probe 7"));
}

// Reaching the first check is part of the proof: the exception must end inside guard, with control
// returning to the caller.
TEST_F(ErrorBoundaryTest, GuardedCallbackReportsWhatItThrowsAndCarriesOn)
{
    ErrorBoundary::guard("timer:refresh",
                         [] { throw AppError(QStringLiteral("Müşteri okunamadı")); });

    ASSERT_EQ(m_capture.entries.size(), 1u);
    const TelemetryEvent &entry = m_capture.entries.at(0);
    EXPECT_EQ(entry.event(), "error:unhandled_async_error | where:timer:refresh");
    EXPECT_EQ(entry.level(), LogLevel::critical);
    EXPECT_EQ(entry.correlationId(), ErrorBoundary::generateErrorReference("Müşteri okunamadı"));
    EXPECT_EQ(QString::fromStdString(entry.data()["error_type"]), "AppError");
    ASSERT_EQ(m_capture.crashes.size(), 1u);
    EXPECT_EQ(m_capture.crashes.at(0).level, "critical");
}

TEST_F(ErrorBoundaryTest, DetachedTaskFailureIsReportedWhenItHappens)
{
    // A QCoro task starts at once and runs to its first co_await. Both lambdas capture nothing, so
    // the suspended coroutines depend on no closure.
    const auto failsLater = []() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("sync cycle broke");
    };
    const auto succeeds = []() -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
    };
    runDetached(failsLater(), "sync_cycle");
    runDetached(succeeds(), "warm_up");
    // Both tasks are still waiting on timers here, and those need the event loop, which has not
    // run yet.
    EXPECT_TRUE(m_capture.entries.empty()) << "reported before the task failed";

    ASSERT_TRUE(test::waitUntil([this] { return !m_capture.entries.empty(); }));
    // One more round of events gives a surplus report the chance to show up before the count is
    // checked. The task that succeeds must add no entry.
    test::processEvents();
    ASSERT_EQ(m_capture.entries.size(), 1u);
    EXPECT_EQ(m_capture.entries.at(0).event(), "error:unhandled_async_error | where:sync_cycle");
    EXPECT_EQ(m_capture.entries.at(0).errorMessage(), QStringLiteral("sync cycle broke"));
}

TEST_F(ErrorBoundaryTest, UncaughtErrorIsLoggedAndSentAsAFatalMessage)
{
    // Fifteen frames are more than the log entry holds: it keeps the first ten, #0 to #9, while
    // the crash report's trace carries all fifteen.
    QStringList frames;
    for (int i = 0; i < 15; ++i)
        frames << QStringLiteral("#%1").arg(i);
    ErrorBoundary::reportUncaughtError("std::logic_error: bad cart", frames.join('\n'));

    const QString reference = ErrorBoundary::generateErrorReference("std::logic_error: bad cart");
    ASSERT_EQ(m_capture.entries.size(), 1u);
    const TelemetryEvent &entry = m_capture.entries.at(0);
    EXPECT_EQ(entry.event(), "isolate_uncaught_error");
    EXPECT_EQ(entry.level(), LogLevel::critical);
    EXPECT_EQ(entry.correlationId(), reference);
    EXPECT_EQ(QString::fromStdString(entry.data()["stack_trace"]), frames.mid(0, 10).join('\n'));

    ASSERT_EQ(m_capture.crashes.size(), 1u);
    const CrashReport &report = m_capture.crashes.at(0);
    EXPECT_EQ(report.kind, CrashReport::Kind::message);
    EXPECT_EQ(report.message, "Uncaught isolate error: std::logic_error: bad cart");
    EXPECT_EQ(report.level, "fatal");
    // The comparison covers the order of the tags too. The extra parentheses stop the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(
            report.tags,
            (QList<std::pair<QString, QString>> { { "error_reference", reference },
                                                  { "error_source", "isolate_uncaught_error" } }));
    EXPECT_EQ(QString::fromStdString(report.contexts["trace"]), frames.join('\n'));
}

TEST(ErrorBoundaryDeathTest, TerminateLogsTheErrorBeforeTheProcessEnds)
{
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of continuing from a fork of a process that may hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString reference
            = ErrorBoundary::generateErrorReference("std::runtime_error: cart state lost");
    EXPECT_DEATH(
            {
                ErrorBoundary::install();
                try {
                    // Calling std::terminate inside the catch block keeps the exception current,
                    // so a terminate handler can still read its type and text for the reference.
                    throw std::runtime_error("cart state lost");
                } catch (...) {
                    std::terminate();
                }
            },
            QString("isolate_uncaught_error \\(corr:" + reference + "\\)").toStdString());
}

} // namespace
} // namespace korvane
