#include "platform/clock/clock.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Clock, ScopedManualClockPinsNowAndRestoresTheSystemClock)
{
    const QDateTime start(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    {
        auto manual = std::make_shared<ManualClock>(start);
        ScopedClock scope(manual);
        EXPECT_EQ(Clock::instance().now(), start);
        manual->advanceMs(1500);
        EXPECT_EQ(Clock::instance().nowMs(), start.toMSecsSinceEpoch() + 1500);
        EXPECT_EQ(Clock::instance().nowUtc().timeSpec(), Qt::UTC);
    }
    // Back on the system clock: close to the real time, not the pinned one.
    EXPECT_LT(std::abs(Clock::instance().nowMs() - QDateTime::currentMSecsSinceEpoch()), 5000);
}

} // namespace
} // namespace korvane
