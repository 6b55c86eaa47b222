/*
 * Pins the two steps from a scale's raw bytes to a weight: the framer cuts chunks into text lines,
 * and the parser turns one line into whole grams with a stable and an overload mark. Both are
 * tried apart from any device, with tables of lines and chunks. A line without a usable number
 * gives no reading rather than a zero weight.
 */
#include "domain/hardware/scale_frame_parser.h"
#include "domain/hardware/scale_line_framer.h"

#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvane {
namespace {

// Where `grams` is nullopt, the two flags are not compared, because there is no reading to hold
// them.
struct FrameCase
{
    const char *line;
    const char *defaultUnit;
    std::optional<qint64> grams; // nullopt: no reading
    bool stable;
    bool overload;
};

TEST(ScaleFrameParserTest, ReadsWeightsOutOfScaleLines)
{
    const auto clock = std::make_shared<ManualClock>();
    // Stops the time, so that the timestamp of a reading can be compared exactly.
    const ScopedClock pinned(clock);
    // The default unit counts only when the line names none: "0.50" is 500 g under kg, but half a
    // gram, rounded to 1, under g. Of several numbers the last is taken, so "GROSS 12 NET 15"
    // gives 15000. Status words must stand alone: MOTION makes a weight unstable, MOTIONLESS does
    // not. An overload mark does not suppress a weight that is there.
    const FrameCase cases[] = {
        { "ST,GS,+001.250kg", "kg", 1250, true, false },
        { "US,GS,0.845 kg", "kg", 845, false, false },
        { "1250 g", "kg", 1250, true, false },
        { "0.50", "kg", 500, true, false },
        { "0.50", "g", 1, true, false },
        { "OL", "kg", std::nullopt, true, true },
        { "ST,OL,+99.999kg", "kg", 99999, true, true },
        { "12,5 kg", "kg", 12500, true, false },
        { "-0.004kg", "kg", -4, true, false },
        { "-0.006kg", "kg", -6, true, false },
        { "W1: 1.234kg", "kg", 1234, true, false },
        { "GROSS 12 NET 1.5", "kg", 1500, true, false },
        { "GROSS 12 NET 15", "kg", 15000, true, false },
        { "  1.2KG  ", "g", 1200, true, false },
        { "0.0005kg", "kg", 1, true, false }, // half a gram rounds away from zero
        { "-0.0005kg", "kg", -1, true, false },
        { "UNSTABLE 1.000kg", "kg", 1000, false, false },
        { "1.000kg,MOTION", "kg", 1000, false, false },
        { "MOTIONLESS 1.000kg", "kg", 1000, true, false },
        { "st,us,1.000kg", "kg", 1000, false, false }, // status words in lower case still count
        { "OVERLOAD", "kg", std::nullopt, true, true },
        { "", "kg", std::nullopt, true, false },
        { "   ", "kg", std::nullopt, true, false },
        { "ST,GS,kg", "kg", std::nullopt, true, false },
        { "1.", "kg", 1000, true, false }, // the dot without decimals is not part of the number
        { "+", "kg", std::nullopt, true, false },
        { "\xEF\xBF\xBD\xEF\xBF\xBD#!", "kg", std::nullopt, true, false },
        { "ağırlık: 2,750 kg", "kg", 2750, true, false },
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.line);
        const auto reading = ScaleFrameParser::parse(
                QString::fromUtf8(c.line), QString::fromUtf8(c.defaultUnit), 7);
        ASSERT_EQ(reading.has_value(), c.grams.has_value());
        if (!reading)
            continue;
        EXPECT_EQ(reading->grams, *c.grams);
        EXPECT_EQ(reading->stable, c.stable);
        EXPECT_EQ(reading->overload, c.overload);
        EXPECT_EQ(reading->sequence, 7);
        EXPECT_EQ(reading->timestamp, clock->now());
    }
}

TEST(ScaleFrameParserTest, NumbersTooLongForGramsGiveNoReading)
{
    // 400 nines exceed even the largest double, about 1.8e308. The seventeen nines below are a
    // valid number, but would be about 1e20 g, beyond the 9.2e18 that a qint64 holds.
    const QString digits(400, u'9');
    EXPECT_FALSE(ScaleFrameParser::parse(digits + QStringLiteral("kg"), QStringLiteral("kg"), 1));
    EXPECT_FALSE(ScaleFrameParser::parse(
            QStringLiteral("99999999999999999kg"), QStringLiteral("kg"), 1));
    // A long line with a sane weight at its end still reads.
    const auto reading = ScaleFrameParser::parse(
            QString(5000, u'x') + QStringLiteral(" 1.5kg"), QStringLiteral("kg"), 1);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->grams, 1500);
}

// `lines` is what all the feed() calls give together, `atEnd` what finish() still hands out.
struct FramingCase
{
    const char *name;
    QList<QByteArray> chunks;
    QStringList lines;
    QStringList atEnd;
};

TEST(ScaleLineFramerTest, CutsLinesAcrossChunkBoundaries)
{
    // CR and LF each end a line at once, without waiting for a partner, so a CRLF gives an extra
    // empty line whether or not a chunk boundary falls inside it. Bytes are decoded only as whole
    // lines, which is why a letter split over chunks survives. "B" is a separate literal because
    // the hex escape before it would otherwise take it in as a further digit.
    const FramingCase cases[] = {
        { "line ends", { "a\rb\nc\r\nd" }, { "a", "b", "c", "" }, { "d" } },
        { "CR at a chunk's end, LF in the next",
          { "1.0kg\r", "\n2.0kg\r\n" },
          { "1.0kg", "", "2.0kg", "" },
          {} },
        { "line split over chunks", { "ST,GS,+00", "1.2", "50kg\n" }, { "ST,GS,+001.250kg" }, {} },
        { "letter split over chunks",
          { "A\xC4",
            "\x9F"
            "B\n" },
          { QStringLiteral("AğB") },
          {} },
        { "invalid UTF-8 replaced", { "x\xFF\xFEy\n" }, { QStringLiteral("x\uFFFD\uFFFDy") }, {} },
        { "empty chunks", { "", "\n", "" }, { "" }, {} },
    };
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new framer, since it carries the unfinished line from one chunk to the
        // next.
        ScaleLineFramer framer;
        QStringList lines;
        for (const QByteArray &chunk : c.chunks)
            lines += framer.feed(chunk);
        EXPECT_EQ(lines, c.lines);
        // Hands out a last line that had no line end, such as "d" in the first case, and nothing
        // when no bytes are left over.
        EXPECT_EQ(framer.finish(), c.atEnd);
    }
}

} // namespace
} // namespace korvane
