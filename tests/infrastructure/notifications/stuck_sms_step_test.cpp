#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/notifications/sms_log_repository.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "support/captured_log.h"
#include "support/coro_test_support.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The start-up step that turns the rows a stopped program left sending into interrupted ones:
// a slow or failing reset only leaves a line and the start goes on.
class StuckSmsStepTest : public LegacyDatabaseTest
{
};

enum class Reset { resets, hangs, throws };

// A coroutine of its own: its arguments live in its frame, so a reset that resumes after the
// step gave up on it touches nothing that is gone.
QCoro::Task<> stuckSmsReset(SmsLogRepository *logs, Completer<> hung, Reset reset)
{
    if (reset == Reset::throws)
        throw AppError(QStringLiteral("disk gone"));
    if (reset == Reset::hangs) {
        co_await hung.future();
        co_return;
    }
    logs->resetStuckJobs();
}

TEST_F(StuckSmsStepTest, ResetsTheRowsAndNeverHoldsUpTheStart)
{
    auto gatewayRef = std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {});
    SmsLogRepository logs(gatewayRef);
    SmsLogEntry row;
    row.id = QStringLiteral("s1");
    row.phone = QStringLiteral("0532");
    row.eventType = QStringLiteral("sale_created");
    row.message = QStringLiteral("m");
    row.status = SmsLogStatus::sending;
    row.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    logs.insertLog(row);

    Completer<> hung;
    struct Case
    {
        const char *what;
        Reset reset;
        QStringList lines;
    };
    const Case cases[] = {
        { "resets", Reset::resets, {} },
        { "hangs", Reset::hangs,
          { "[AppBootstrap] SMS stuck jobs reset timed out (3s); continuing boot safely." } },
        { "throws", Reset::throws, { "Failed to reset stuck SMS jobs at startup: disk gone" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartupDiagnostics::Services services;
        services.resetStuckSmsJobs = [&logs, hung, reset = c.reset] {
            return stuckSmsReset(&logs, hung, reset);
        };
        CapturedLog log;
        ManualTimerSource timers;
        const auto outcome = start(StartupDiagnostics::run(StartupDiagnostics::standardSteps(services, timers)));
        if (c.reset == Reset::hangs) {
            timers.advanceMs(StartupDiagnostics::kStuckSmsLimitMs - 1);
            EXPECT_FALSE(outcome->value.has_value()) << "not before the limit";
            timers.advanceMs(1);
        }
        ASSERT_TRUE(outcome->value.has_value());
        EXPECT_TRUE(outcome->value->passed);
        QStringList lines = CapturedLog::startingWith(QStringLiteral("[AppBootstrap] SMS"))
                + CapturedLog::startingWith(QStringLiteral("Failed to reset"));
        EXPECT_EQ(lines, c.lines) << CapturedLog::lines().join(QLatin1Char('\n')).toStdString();
    }
    const QList<SmsLogEntry> interrupted = logs.getUnknownLogs();
    ASSERT_EQ(interrupted.size(), 1);
    EXPECT_EQ(interrupted[0].id, QStringLiteral("s1"));

    // A database without the table answers nothing and throws nothing.
    gateway.execute(QStringLiteral("DROP TABLE sms_logs"));
    EXPECT_TRUE(logs.getUnknownLogs().isEmpty());
    logs.resetStuckJobs();
    hung.complete();
}

} // namespace
} // namespace korvane::test
