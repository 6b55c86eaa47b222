/*
 * Drives a ScaleSession through scripted readings and pins the state it reports after each one.
 * Readings go in through addReading(), carry timestamps from a manual clock so that their age is
 * exact, and move the session between waiting, measuring, stable and error until accept() hands
 * one out. A session has to be started before readings count, and started again after an
 * acceptance. The fixture's helpers share one clock and one running sequence number, so successive
 * play() calls continue the same count.
 */
#include "domain/hardware/scale_session.h"

#include "domain/hardware/hardware_failure.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using State = ScaleSessionState;

// The failure of an accept() expected to refuse, as "CODE: message"; empty when it accepted.
QString refusalOf(ScaleSession &session)
{
    // Only HardwareFailure is caught; another exception type leaves the helper and fails the test.
    // A call that is not refused really accepts, so it also changes the session's state.
    try {
        session.accept();
    } catch (const HardwareFailure &failure) {
        return failure.message();
    }
    return {};
}

// Feeds readings stamped by a manual clock, one sequence number each.
class ScaleSessionTest : public ::testing::Test
{
protected:
    // The sequence number is raised first, so the first reading gets 1 and m_sequence afterwards
    // names the newest one made. A positive ageMs dates the reading back, a negative one puts it
    // in the future: -2100 stamps it 2.1 seconds ahead of the clock.
    ScaleReading reading(qint64 grams, bool stable = true, bool overload = false, qint64 ageMs = 0)
    {
        return { ++m_sequence, grams, stable, overload, m_clock->now().addMSecs(-ageMs) };
    }

    // The defaults describe a fresh, stable reading without overload. The values are positional,
    // so { 500, State::error, true, true } is flagged stable and overloaded.
    struct Step
    {
        qint64 grams;
        State expected;
        bool stable = true;
        bool overload = false;
        qint64 ageMs = 0;
    };

    void play(ScaleSession &session, std::initializer_list<Step> steps)
    {
        // Counts from 0 again in each call, unlike the sequence number, so a failure names the
        // position within its own script.
        int index = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << "reading " << index++ << ": " << step.grams << " g");
            session.addReading(reading(step.grams, step.stable, step.overload, step.ageMs));
            EXPECT_EQ(session.state(), step.expected);
        }
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    // Built from m_clock, so it must stay declared after it: members are initialised in
    // declaration order.
    ScopedClock m_pinned { m_clock };
    qint64 m_sequence = 0;
};

TEST_F(ScaleSessionTest, StartsIdleAndIgnoresReadingsUntilStarted)
{
    // The argument is the minimum weight in grams; with 20, a reading of 19 still counts as no
    // weight.
    ScaleSession session(20);
    play(session, { { 500, State::idle } });
    // A blank text is refused by an exception, and the failed start leaves the session idle.
    EXPECT_THROW(session.start(QStringLiteral("   ")), ArgumentError);
    EXPECT_EQ(session.state(), State::idle);
    session.start(QStringLiteral("p1"));
    EXPECT_EQ(session.state(), State::waitingForWeight); // a fresh session has seen zero
    EXPECT_TRUE(session.window().isEmpty());
}

TEST_F(ScaleSessionTest, WeighingScripts)
{
    struct Script
    {
        const char *name;
        // An initializer_list only refers to its elements. Brace-initialising the scripts array
        // keeps them alive as long as the array; a Script copied out of it would not.
        std::initializer_list<Step> steps;
    };
    // The three newest readings decide. They must all be flagged stable and lie within 3 g: 500,
    // 502, 503 passes, while 500, 502, 504 spans 4 g and does not. An unstable 501 therefore holds
    // the session in measuring until three later readings have pushed it out. Around zero, 5 g
    // still counts as an empty pan and -6 g is an error.
    const Script scripts[] = {
        { "below the minimum",
          { { 19, State::waitingForWeight }, { 19, State::waitingForWeight } } },
        { "three close stable readings",
          { { 500, State::measuring }, { 502, State::measuring }, { 503, State::stable } } },
        { "spread too wide",
          { { 500, State::measuring }, { 502, State::measuring }, { 504, State::measuring } } },
        { "an unstable reading stays in the window",
          { { 500, State::measuring },
            { 501, State::measuring },
            { 501, State::measuring, false },
            { 501, State::measuring },
            { 501, State::measuring },
            { 501, State::stable },
            { 510, State::measuring } } },
        { "zero within five grams clears the window",
          { { 500, State::measuring },
            { -4, State::waitingForWeight },
            { 5, State::waitingForWeight },
            { 500, State::measuring } } },
        { "below minus five is an error", { { 500, State::measuring }, { -6, State::error } } },
        { "stale and future readings are ignored",
          { { 500, State::measuring },
            { 9999, State::measuring, true, false, 2100 },
            { 9999, State::measuring, true, false, -2100 },
            { 501, State::measuring, true, false, 2000 }, // exactly two seconds is still fresh
            { 502, State::stable } } },
        { "overload and recovery with zero seen",
          { { 500, State::measuring },
            { 500, State::error, true, true },
            { 600, State::error, true, true },
            { -7, State::error },
            { 600, State::measuring },
            { 601, State::measuring },
            { 601, State::stable } } },
        { "recovery to zero",
          { { 500, State::error, true, true }, { 3, State::waitingForWeight } } },
        { "recovery below the minimum",
          { { 500, State::error, true, true }, { 10, State::waitingForWeight } } },
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        // A new session for each script, so no window, error or earlier zero carries over.
        ScaleSession session(20);
        session.start(QStringLiteral("p1"));
        play(session, script.steps);
    }
}

TEST_F(ScaleSessionTest, StaleReadingIsIgnoredInErrorToo)
{
    ScaleSession session(20);
    session.start(QStringLiteral("p1"));
    // At 2001 ms the 0 g reading is just past the limit. Were it counted, the session would
    // recover to waitingForWeight, as it does for a fresh 3 g in the table above.
    play(session, { { 500, State::error, true, true }, { 0, State::error, true, false, 2001 } });
}

TEST_F(ScaleSessionTest, AcceptHandsOutTheNewestStableReadingOnce)
{
    ScaleSession session(20);
    session.start(QStringLiteral("p1"));
    play(session, { { 500, State::measuring } });
    const QString notStable
            = QStringLiteral("SCALE_NOT_STABLE: Ağırlık stabil olmadan tartım kabul edilemez.");
    EXPECT_EQ(refusalOf(session), notStable);
    play(session, { { 501, State::measuring }, { 502, State::stable } });
    const ScaleReading accepted = session.accept();
    // The result is the last reading of the window 500, 501, 502, not its first or an average.
    EXPECT_EQ(accepted.grams, 502);
    EXPECT_EQ(accepted.sequence, m_sequence);
    EXPECT_EQ(session.state(), State::accepted);

    // An accepted session refuses with the same message as an unstable one, and later readings do
    // not move it until start() is called again.
    EXPECT_EQ(refusalOf(session), notStable);
    play(session, { { 502, State::accepted } });

    // Started again, the pan must be emptied first.
    session.start(QStringLiteral("p2"));
    play(session,
         { { 502, State::waitingForZero },
           { 502, State::waitingForZero },
           { -6, State::error },
           { 600, State::waitingForZero }, // recovery measures at once only after zero
           { 0, State::waitingForWeight },
           { 700, State::measuring },
           { 700, State::measuring },
           { 700, State::stable } });
    EXPECT_EQ(session.accept().grams, 700);
}

TEST_F(ScaleSessionTest, TheSameReadingIsNeverAcceptedTwice)
{
    ScaleSession session(20);
    session.start(QStringLiteral("p1"));
    // A replaced adapter counts its lines from 1 again, so a reading may repeat a sequence.
    const auto at = [this](qint64 sequence, qint64 grams) {
        // The clock stands still in this test, so two calls with the same arguments build equal
        // readings.
        return ScaleReading { sequence, grams, true, false, m_clock->now() };
    };
    for (qint64 sequence : { 1, 2, 3 })
        session.addReading(at(sequence, 500));
    ASSERT_EQ(session.accept().sequence, 3);

    session.start(QStringLiteral("p1"));
    // This zero carries sequence 1, lower than the accepted 3, and must still release the session
    // from waiting for an empty pan.
    session.addReading(at(1, 0));
    for (qint64 sequence : { 1, 2, 3 })
        session.addReading(at(sequence, 500));
    ASSERT_EQ(session.state(), State::stable);
    // The newest reading again has sequence 3, 500 g and the same instant as the accepted one. The
    // refusal leaves the session stable instead of resetting it.
    EXPECT_EQ(refusalOf(session),
              QStringLiteral("SCALE_DUPLICATE_READING: Aynı tartım ikinci kez kullanılamaz."));
    EXPECT_EQ(session.state(), State::stable);
}

} // namespace
} // namespace korvane
