/*
 * Checks the two timers that keep a realtime link alive, without waiting in real time. The
 * reconnect delay is computed from the attempt count and an injected random number, so its range
 * and its exact edges can both be tested. The heartbeat runs on a manual timer source that the
 * tests advance by milliseconds while they count pings and time-outs.
 */
#include "infrastructure/realtime/realtime_timers.h"

#include <gtest/gtest.h>

#include <random>

namespace korvane {
namespace {

ReconnectManager::RandomSource seededRandom(unsigned seed)
{
    // The engine is shared, so copies of the returned function continue one sequence instead of
    // each replaying it from the seed.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

TEST(ReconnectBackoff, DelaysStayInTheirRangePerAttempt)
{
    // The base doubles from 2000 ms and is capped at 60000, then varies by 20 percent either way.
    // Attempt 3 gives 8000, hence 6400 to 9600. The cap comes before the jitter, so from attempt 6
    // on a delay may reach 72000.
    const struct
    {
        int attempt;
        int min;
        int max;
    } cases[] = {
        { 1, 2000, 2400 },   { 2, 3200, 4800 },   { 3, 6400, 9600 },   { 4, 12800, 19200 },
        { 5, 25600, 38400 }, { 6, 48000, 72000 }, { 10, 48000, 72000 }, { 40, 48000, 72000 },
    };
    for (const auto &c : cases) {
        ReconnectManager backoff(seededRandom(unsigned(c.attempt)));
        for (int i = 0; i < c.attempt; ++i)
            backoff.incrementAttempt();
        // Both start at the opposite end, so the draws themselves have to pull them apart.
        int low = c.max, high = c.min;
        for (int draw = 0; draw < 2000; ++draw) {
            const int delay = backoff.getNextDelay();
            low = std::min(low, delay);
            high = std::max(high, delay);
        }
        EXPECT_GE(low, c.min) << "attempt " << c.attempt;
        EXPECT_LE(high, c.max) << "attempt " << c.attempt;
        // The whole band is used, not one point of it.
        EXPECT_LT(low, c.min + (c.max - c.min) / 4 + 1) << "attempt " << c.attempt;
        // For attempt 2 the band is 1600 wide, so the highest draw must exceed 4400 and the lowest
        // must stay below 3601.
        EXPECT_GT(high, c.max - (c.max - c.min) / 4) << "attempt " << c.attempt;
    }
    // Without a counted attempt there is no delay, and reset returns to that state.
    ReconnectManager backoff(seededRandom(1));
    EXPECT_EQ(backoff.getNextDelay(), 0);
    backoff.incrementAttempt();
    backoff.reset();
    EXPECT_EQ(backoff.getNextDelay(), 0);
}

TEST(ReconnectBackoff, EdgesOfTheJitterAndRounding)
{
    // The factor is 0.8 + 0.4 * r. For attempt 1 and r = 0.75 that is 1.1, so 2200 ms. With r =
    // 0.999999 the product is just under 2400 and must be rounded, not cut off.
    const struct
    {
        int attempt;
        double r;
        int expected;
    } cases[] = {
        { 1, 0.0, 2000 },  // the floor cuts 1600 up to 2000
        { 1, 0.999999, 2400 },
        { 2, 0.0, 3200 },
        { 6, 0.0, 48000 },
        { 6, 0.5, 60000 },
        { 1, 0.75, 2200 },
    };
    for (const auto &c : cases) {
        ReconnectManager backoff([r = c.r] { return r; });
        for (int i = 0; i < c.attempt; ++i)
            backoff.incrementAttempt();
        EXPECT_EQ(backoff.getNextDelay(), c.expected) << c.attempt << " " << c.r;
    }
}

// A heartbeat on fake time with a record of its pings and time-outs.
struct HeartbeatRig
{
    // Declared before the heartbeat, which is built with it and so must not outlive it. The
    // callbacks capture this, so a rig has to stay where it was created.
    ManualTimerSource timers;
    int pings = 0;
    int timeouts = 0;
    HeartbeatManager heartbeat { [this] { ++pings; }, [this] { ++timeouts; }, timers };
};

TEST(Heartbeat, PongTimingDecidesTheLink)
{
    const struct
    {
        const char *name;
        std::optional<int> pongAfterMs; // after the first ping; none: never
        int expectedTimeouts;           // within 10 s of the first ping and after the pong
    } cases[] = {
        { "pong after 9 s keeps the link", 9000, 0 },
        { "no pong within 10 s drops it once", std::nullopt, 1 },
        { "a late pong does not undo the drop", 10500, 1 },
    };
    for (const auto &c : cases) {
        HeartbeatRig rig;
        rig.heartbeat.start();
        rig.timers.advanceMs(29999);
        EXPECT_EQ(rig.pings, 0) << c.name << ": the first ping waits one interval";
        rig.timers.advanceMs(1);
        EXPECT_EQ(rig.pings, 1) << c.name;
        if (c.pongAfterMs) {
            rig.timers.advanceMs(*c.pongAfterMs);
            rig.heartbeat.receivedPong();
            // Ends 1 s past the 10 s limit or, for a late pong, 1 s after the pong: 9000 + 2000 =
            // 11000 ms, and 10500 + 1000 = 11500 ms after the ping.
            rig.timers.advanceMs(10000 - std::min(10000, *c.pongAfterMs) + 1000);
        } else {
            rig.timers.advanceMs(9999);
            EXPECT_EQ(rig.timeouts, 0) << c.name;
            rig.timers.advanceMs(1);
        }
        EXPECT_EQ(rig.timeouts, c.expectedTimeouts) << c.name;
    }
}

TEST(Heartbeat, UnansweredPingAtTheNextIntervalDropsAndStopCancels)
{
    HeartbeatRig rig;
    rig.heartbeat.start();
    rig.timers.advanceMs(30000);
    // Answers the first ping, which lets the next interval send a second one instead of reporting
    // a time-out.
    rig.heartbeat.receivedPong();
    rig.timers.advanceMs(30000);
    EXPECT_EQ(rig.pings, 2);
    EXPECT_EQ(rig.timeouts, 0);
    // The time-out at 70 s is the first; at 90 s the interval finds the ping still unanswered,
    // reports again and sends nothing.
    rig.timers.advanceMs(30000); // the second ping's time-out, then the third ping finds it open
    EXPECT_EQ(rig.pings, 2);
    EXPECT_EQ(rig.timeouts, 2);

    rig.heartbeat.start(); // restart: answered again, first ping one interval later
    rig.timers.advanceMs(30000);
    EXPECT_EQ(rig.pings, 3);
    rig.heartbeat.stop();
    rig.timers.advanceMs(120000);
    EXPECT_EQ(rig.pings, 3);
    EXPECT_EQ(rig.timeouts, 2);
    // Stopping must leave no timer behind, neither the interval nor the time-out of the third
    // ping.
    EXPECT_EQ(rig.timers.pendingCount(), 0);
}

} // namespace
} // namespace korvane
