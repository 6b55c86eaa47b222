/*
 * Tests the reading of dates from JSON values and the writing of ISO text. Two readers share the
 * same rules for what is readable and differ only in their answer to an unreadable value: one
 * gives none, the other the clock's present time. Numbers outside the date range are a third case
 * and throw from both. The tables feed the readers through parameterized tests, and the last test
 * sends written text back through the reader.
 */
#include "domain/utils/flexible_date_time.h"

#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Builds a time in the zone of the machine; the rows that speak of Istanbul depend on that zone
// being set for the test process.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct Accepted
{
    const char *name;
    Json value;
    QDateTime expected;
};

class FlexibleDateTimeAccepts : public ::testing::TestWithParam<Accepted>
{
};

// Both readers give the same time for every readable value, in the zone the value implies.
TEST_P(FlexibleDateTimeAccepts, BothReadersGiveTheInstantInItsZone)
{
    const Accepted &c = GetParam();
    const QDateTime strict = parseFlexibleDateTime(c.value);
    const auto nullable = parseFlexibleNullableDateTime(c.value);
    ASSERT_TRUE(nullable.has_value());
    EXPECT_EQ(strict, c.expected);
    EXPECT_EQ(*nullable, c.expected);
    // QDateTime's == compares instants and ignores how they are expressed, so the kind of zone
    // needs a check of its own.
    EXPECT_EQ(strict.timeSpec(), c.expected.timeSpec());
}

// Text without a zone is local time, and text with Z or an offset becomes UTC: 01:00+03 on 1 May
// is 22:00 on 30 April. Numbers are epoch milliseconds shown in local time. Digit-only text can be
// either, so "20240501" is a date and "1714557600000" an epoch value. Fractions beyond the
// millisecond are cut, not rounded: .123999 gives 123.
INSTANTIATE_TEST_SUITE_P(
        Forms,
        FlexibleDateTimeAccepts,
        ::testing::Values(
                Accepted { "bare_date", "2024-05-01", local(2024, 5, 1) },
                Accepted { "compact_date", "20240501", local(2024, 5, 1) },
                Accepted { "blank_separator", "2024-05-01 10:30", local(2024, 5, 1, 10, 30) },
                Accepted { "hour_only", "2024-05-01T10", local(2024, 5, 1, 10) },
                Accepted { "local_with_ms",
                           "2024-05-01T10:30:15.250",
                           local(2024, 5, 1, 10, 30, 15, 250) },
                Accepted { "comma_fraction",
                           "2024-05-01T10:30:15,5",
                           local(2024, 5, 1, 10, 30, 15, 500) },
                Accepted { "micros_cut_to_ms",
                           "2024-05-01T10:30:15.123999",
                           local(2024, 5, 1, 10, 30, 15, 123) },
                Accepted { "compact_time", "20240501T103015", local(2024, 5, 1, 10, 30, 15) },
                Accepted { "surrounding_blanks",
                           "  2024-05-01T10:30:15  ",
                           local(2024, 5, 1, 10, 30, 15) },
                Accepted { "zulu", "2024-05-01T10:30:15.250Z", utc(2024, 5, 1, 10, 30, 15, 250) },
                Accepted { "lower_z_after_blank",
                           "2024-05-01T10:30:15 z",
                           utc(2024, 5, 1, 10, 30, 15) },
                Accepted { "positive_offset",
                           "2024-05-01T13:30:15+03:00",
                           utc(2024, 5, 1, 10, 30, 15) },
                Accepted { "negative_compact_offset",
                           "2024-05-01T05:30-0500",
                           utc(2024, 5, 1, 10, 30) },
                Accepted { "hour_offset_crossing_midnight",
                           "2024-05-01T01:00+03",
                           utc(2024, 4, 30, 22, 0) },
                Accepted { "six_digit_year", "+002024-05-01", local(2024, 5, 1) },
                // Istanbul moved its clocks from 03:00 to 04:00 that night.
                Accepted {
                        "wall_time_in_a_clock_gap", "2015-03-29T03:30", local(2015, 3, 29, 4, 30) },
                Accepted { "epoch_ms_integer",
                           1714557600000,
                           QDateTime::fromMSecsSinceEpoch(1714557600000, Qt::LocalTime) },
                Accepted { "epoch_ms_text",
                           "1714557600000",
                           QDateTime::fromMSecsSinceEpoch(1714557600000, Qt::LocalTime) },
                Accepted { "epoch_ms_real_truncated",
                           1714557600000.9,
                           QDateTime::fromMSecsSinceEpoch(1714557600000, Qt::LocalTime) },
                // Istanbul was at +02:00 in 1970.
                Accepted { "epoch_zero", 0, local(1970, 1, 1, 2, 0) },
                Accepted { "before_epoch", -86400000, utc(1969, 12, 31).toLocalTime() },
                Accepted { "widest_epoch_ms",
                           8'640'000'000'000'000,
                           QDateTime::fromMSecsSinceEpoch(8'640'000'000'000'000, Qt::LocalTime) }),
        [](const auto &info) { return std::string(info.param.name); });

struct Rejected
{
    const char *name;
    Json value;
};

class FlexibleDateTimeRejects : public ::testing::TestWithParam<Rejected>
{
};

// An unreadable value is "no time": none from the nullable reader, now from the other.
TEST_P(FlexibleDateTimeRejects, GivesNoneOrTheClocksNow)
{
    // Stopping the clock lets the fallback be compared exactly, to the millisecond.
    const QDateTime now = local(2026, 3, 2, 9, 15, 0, 123);
    ScopedClock clock(std::make_shared<ManualClock>(now));
    EXPECT_EQ(parseFlexibleNullableDateTime(GetParam().value), std::nullopt);
    EXPECT_EQ(parseFlexibleDateTime(GetParam().value), now);
}

// Parts out of range are refused and not carried over: 30 February does not become 1 March, and
// 24:00 does not become the next day. A zone is accepted only after a time. Booleans, arrays and
// objects are not taken for numbers, even if there is a usable one inside.
INSTANTIATE_TEST_SUITE_P(
        Values,
        FlexibleDateTimeRejects,
        ::testing::Values(Rejected { "null", nullptr },
                          Rejected { "empty", "" },
                          Rejected { "blanks", "   " },
                          Rejected { "words", "yesterday" },
                          Rejected { "turkish_date_form", "01.05.2024" },
                          Rejected { "slashes", "2024/05/01" },
                          Rejected { "month_13", "2024-13-01" },
                          Rejected { "february_30", "2024-02-30" },
                          Rejected { "hour_24", "2024-05-01T24:00" },
                          Rejected { "minute_60", "2024-05-01T10:60" },
                          Rejected { "lower_case_t", "2024-05-01t10:00" },
                          Rejected { "zone_without_time", "2024-05-01Z" },
                          Rejected { "offset_hour_25", "2024-05-01T10:00+25:00" },
                          Rejected { "trailing_text", "2024-05-01T10:00:00 UTC" },
                          // Digit texts up to 1e9 are compact dates, and these are no valid ones.
                          Rejected { "threshold_is_not_epoch", "1000000000" },
                          Rejected { "nine_digits", "999999999" },
                          Rejected { "seven_digit_year", "2024000-05-01" },
                          Rejected { "true", true },
                          Rejected { "false", false },
                          Rejected { "array", Json::array({ 1714557600000 }) },
                          Rejected { "object", Json { { "ms", 1714557600000 } } }),
        [](const auto &info) { return std::string(info.param.name); });

TEST(FlexibleDateTime, EpochMillisecondsBeyondTheDateRangeThrowFromBothReaders)
{
    // The first two values lie one millisecond outside the limit on either side, and the limit
    // itself is read as valid in the table above. The others take the remaining routes: digits as
    // text, a real number far too large for an integer, and an unsigned value above the signed
    // 64-bit maximum of about 9.2e18.
    const Json cases[] = { 8'640'000'000'000'001,
                           -8'640'000'000'000'001,
                           "8640000000000001",
                           1e300,
                           Json(std::uint64_t(18'000'000'000'000'000'000u)) };
    for (const Json &value : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_THROW(parseFlexibleDateTime(value), ArgumentError);
        // The nullable reader throws here too, so its callers cannot rely on none for every bad
        // value.
        EXPECT_THROW(parseFlexibleNullableDateTime(value), ArgumentError);
    }
}

TEST(FlexibleDateTime, IsoTextIsWrittenAsLegacyRowsHoldIt)
{
    // Local time gets no suffix and everything else a Z, with three digits of milliseconds even
    // when they are zero. Years are padded to four digits, as in 0987, and a year above 9999 takes
    // a plus sign and six digits, so 12345 becomes +012345.
    const struct
    {
        QDateTime when;
        const char *text;
    } cases[] = {
        { local(2026, 12, 15, 5, 26, 48, 40), "2026-12-15T05:26:48.040" },
        { utc(2026, 12, 15, 5, 26, 48), "2026-12-15T05:26:48.000Z" },
        // A fixed offset is written as the same instant in UTC.
        { QDateTime(QDate(2026, 12, 15), QTime(8, 26, 48), Qt::OffsetFromUTC, 3 * 3600),
          "2026-12-15T05:26:48.000Z" },
        { utc(987, 1, 2), "0987-01-02T00:00:00.000Z" },
        { utc(12345, 6, 7), "+012345-06-07T00:00:00.000Z" },
        // QDate has no year 0: its year -1 is the ISO year 0000.
        { utc(-1, 1, 1), "0000-01-01T00:00:00.000Z" },
        { utc(-2, 1, 1), "-0001-01-01T00:00:00.000Z" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toIso8601String(c.when), QString::fromLatin1(c.text));
        // What is written reads back to the same instant and zone kind.
        const QDateTime back = parseFlexibleDateTime(Json(c.text));
        EXPECT_EQ(back, c.when) << c.text;
        // An offset does not survive the trip: 08:26:48 at +03:00 comes back as 05:26:48 UTC.
        // Hence the check asks whether a time that was not local returns as UTC, and not whether
        // both have the same kind.
        EXPECT_EQ(back.timeSpec() == Qt::UTC, c.when.timeSpec() != Qt::LocalTime) << c.text;
    }
    // An invalid time is written as empty text, which the readers in turn treat as no time.
    EXPECT_EQ(toIso8601String(QDateTime()), QString());
}

} // namespace
} // namespace korvane
