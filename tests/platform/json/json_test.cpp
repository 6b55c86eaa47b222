/*
 * Pins down the JSON layer: how numbers, strings and trees become text, how text is parsed back,
 * how Qt types convert, and how times are written and read. Many tests compare two paths to one
 * result, such as the piecewise writers with dump, dump with nlohmann's own writer, or a written
 * text with what is read back from it. The tests share no changing state. Those built on the
 * sample time need a local zone at +03:00 on that date, since they set local times beside fixed
 * UTC texts and instants.
 */
#include "platform/json/json.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvane {
namespace {

// NaN equals nothing, itself included, so the tests compare its text and never its value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 2026-12-15T05:26:48.040 in Istanbul (+03:00).
constexpr qint64 kSampleMs = 1797301608040;

// The same instant as kSampleMs, built from local clock fields. It matches only where local time
// is three hours ahead of UTC: 05:26:48.040 here is 02:26:48.040Z.
QDateTime localSample()
{
    return QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40), Qt::LocalTime);
}

// --- numbers ---------------------------------------------------------------------------------

struct NumberCase
{
    double value;
    const char *text;
};

// Goes through both overloads, the plain double and the Json value, which must give the same text.
// The table covers whole reals that keep their \".0\", the shortest digits that read back to the
// same double, and both ends of the plain decimal form.
TEST(JsonDartNumber, WritesRealsAsDartDoes)
{
    const NumberCase cases[] = {
        { 10.0, "10.0" },
        { 100.0, "100.0" },
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 0.1, "0.1" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 19.99, "19.99" },
        { -5.5, "-5.5" },
        { 123.456, "123.456" },
        { 1.0 / 3, "0.3333333333333333" },
        // The plain decimal form ends at 1e21 and below 1e-6.
        { 1.0e20, "100000000000000000000.0" },
        { 123456789012345680000.0, "123456789012345680000.0" },
        { 9.999999999999999e20, "999999999999999900000.0" },
        { 1e21, "1e+21" },
        { 1e22, "1e+22" },
        { 0.000001, "0.000001" },
        { 1.5e-6, "0.0000015" },
        { 1e-7, "1e-7" },
        { 1.5e-7, "1.5e-7" },
        { -1.5e-7, "-1.5e-7" },
        { 5e-324, "5e-324" },
        { DBL_MAX, "1.7976931348623157e+308" },
        { kNaN, "NaN" },
        { kInf, "Infinity" },
        { -kInf, "-Infinity" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::dartNumber(c.value), c.text);
        EXPECT_EQ(json::dartNumber(Json(c.value)), c.text);
        // NaN and the infinities have no JSON form, so only finite values take the way back
        // through the parser.
        if (std::isfinite(c.value)) {
            // Every finite text is also a JSON number that reads back to the same double.
            const auto back = json::parse(json::dartNumber(c.value));
            ASSERT_TRUE(back && back->is_number_float());
            EXPECT_EQ(back->get<double>(), c.value);
            // Since -0.0 == 0.0 holds, the comparison above would miss a lost minus sign; the sign
            // bit shows it.
            EXPECT_EQ(std::signbit(back->get<double>()), std::signbit(c.value));
        }
    }
}

TEST(JsonDartNumber, WritesIntegersWithoutAPointAndRefusesOtherValues)
{
    EXPECT_EQ(json::dartNumber(Json(42)), "42");
    EXPECT_EQ(json::dartNumber(Json(-7)), "-7");
    // The largest unsigned value has 20 digits, more than a double can hold exactly, so a detour
    // through double would change the text.
    EXPECT_EQ(json::dartNumber(Json(std::numeric_limits<std::uint64_t>::max())),
              "18446744073709551615");
    EXPECT_THROW(json::dartNumber(Json("5")), std::invalid_argument);
    EXPECT_THROW(json::dartNumber(Json()), std::invalid_argument);
}

// --- dump and parse ---------------------------------------------------------------------------

TEST(JsonDump, KeepsKeyOrderAndWritesEveryRealTheDartWay)
{
    // The keys are added out of alphabetical order, so a writer or a container that sorts them
    // would give another text.
    Json row;
    row["zeta"] = 1;
    row["alpha"] = 10.0;
    row["items"] = Json::array(
            { 0.1, 1e21, 1.5e-7, -0.0, Json::object({ { "b", 2 }, { "a", 19.99 } }) });
    // JSON has no NaN or infinity, so dump writes null for both, while dartNumber spells them out.
    row["nan"] = kNaN;
    row["inf"] = -kInf;
    row["none"] = nullptr;
    row["ok"] = true;
    row["big"] = std::numeric_limits<std::uint64_t>::max();

    EXPECT_EQ(json::dump(row),
              R"({"zeta":1,"alpha":10.0,"items":[0.1,1e+21,1.5e-7,-0.0,{"b":2,"a":19.99}],)"
              R"("nan":null,"inf":null,"none":null,"ok":true,"big":18446744073709551615})");
    // nlohmann's own text would be "10.0", "1e+21" and "1.5e-07", and NaN would be null too.
    EXPECT_NE(json::dump(row), row.dump());
}

// Uses nlohmann's writer as the reference, which works only because these values hold no reals,
// the one kind the two writers may spell differently.
TEST(JsonDump, EscapesStringsLikeTheStandardWriter)
{
    std::string controls;
    // Covers 0x01 to 0x1F, the control characters JSON requires to be escaped, apart from the zero
    // byte.
    for (char c = 1; c < 0x20; ++c)
        controls += c;
    // Without reals our text must match nlohmann's byte for byte: same escapes, raw UTF-8.
    const Json value = { { "controls", controls },
                         { "quote \" and \\ slash /", "ğüşıöçİ €𝄞" },
                         { "empty", "" },
                         { "del", "\x7f" } };
    EXPECT_EQ(json::dump(value), value.dump());
    EXPECT_EQ(json::dump(Json("\x01\n")), R"("\u0001\n")");
    // Long texts that grow many times their length, or hardly at all, across every length of
    // the room the writer makes ahead.
    for (const std::string piece : { "\"ç\x01𝄞", "{\"id\":\"a\",\"n\":1}", "abc", "\x02" }) {
        std::string text;
        // The text grows by one piece a round, so the lengths move across the buffer limits in
        // small steps. A piece of \\x02 grows from one byte to six, whereas abc keeps its length.
        for (int i = 0; i < 2000; ++i) {
            text += piece;
            SCOPED_TRACE(text.size());
            const Json row = { { "text", text } };
            // Comparing each of the 2000 lengths would take quadratic time, so the first 100 are
            // all checked and after that one in 97.
            if (i < 100 || i % 97 == 0)
                ASSERT_EQ(json::dump(row), row.dump());
        }
    }
}

// The piece-by-piece writers append exactly what dump writes of the same value in a tree.
TEST(JsonDump, TextsAndScaledNumbersAppendTheTreesText)
{
    // The writers append, so the output starts with text that must still be there, unchanged,
    // afterwards.
    const std::string before = "{\"k\":";
    const std::vector<QString> texts { QString(),
                                       QStringLiteral(""),
                                       QStringLiteral("8f14e45f-ceea-4e7a-9c1b-0a1b2c3d4e5f"),
                                       QStringLiteral("a\"b\\c/d"),
                                       QStringLiteral("tab\there\x7f"),
                                       QString::fromUtf8("plain then ÇAY"),
                                       QString::fromUtf8("𝄞 €"),
                                       QString(QChar(0xD800)) + QStringLiteral("lone") };
    // The expected text comes from dump of the same string, so the null string and the lone
    // surrogate, which has no UTF-8 form, need no spelling of their own here: both paths just have
    // to agree.
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        std::string out = before;
        json::appendDumpText(out, text);
        EXPECT_EQ(out, before + json::dump(Json(text)));
    }

    // Each number counts units of the last decimal place: 1999 at 2 decimals stands for 19.99.
    std::vector<qint64> units;
    for (qint64 n = -20'000; n <= 20'000; ++n)
        units.push_back(n);
    // Every magnitude up to and past fifteen digits, and the ends of the range.
    quint64 seed = 88'172'645'463'325'252ULL;
    // The limit grows tenfold from 1e5 to 1e17, which makes 13 rounds; the last multiplication
    // gives 1e18, still inside qint64.
    for (qint64 limit = 100'000; limit <= 100'000'000'000'000'000; limit *= 10) {
        for (int i = 0; i < 2000; ++i) {
            // A xorshift generator with a fixed start gives the same numbers on each run, so a
            // failure can be repeated. The start must not be zero, since shifts and xors would
            // keep it zero for ever.
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const qint64 n = qint64(seed % quint64(limit));
            // Odd rounds add the number as it is, even rounds its negative, so both signs are met
            // at each magnitude.
            units.push_back(i % 2 ? n : -n);
        }
    }
    // The first two edges are the last number of fifteen digits and the first of sixteen.
    // 9'007'199'254'740'993 is 2^53 + 1, the first whole number a double cannot hold, so it is
    // rounded before the division.
    for (const qint64 edge : { qint64(999'999'999'999'999),
                               qint64(1'000'000'000'000'000),
                               qint64(9'007'199'254'740'993),
                               std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min() }) {
        units.push_back(edge);
        // The minimum has no positive counterpart in qint64 and negating it would overflow, so its
        // neighbour, the minimum plus one, is added instead.
        units.push_back(edge == std::numeric_limits<qint64>::min() ? edge + 1 : -edge);
    }
    // The values other than zero lie between 0.001 and about 9.2e18 in size, inside the range that
    // is written without an exponent.
    for (int decimals = 0; decimals <= 3; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        for (const qint64 n : units) {
            std::string out = before;
            json::appendDumpScaled(out, n, decimals);
            // Dividing the double by the power of ten is the definition the direct writer must
            // meet, rounding included. The assertion stops at the first mismatch, as some 264,000
            // comparisons could otherwise flood the log.
            ASSERT_EQ(out, before + json::dump(Json(double(n) / scale)))
                    << n << " at " << decimals << " decimals";
        }
    }
}

TEST(JsonDump, ReplacesBrokenUtf8AndWritesBinaryAsByteValues)
{
    // A lone continuation byte, a truncated sequence, an encoded surrogate, an overlong form.
    EXPECT_EQ(json::dump(Json("a\x80"
                              "b\xC3")),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    // Each byte that cannot belong to a valid sequence gets its own U+FFFD, the bytes EF BF BD. A
    // surrogate encoded in three bytes therefore gives three marks, and the overlong pair below
    // gives two.
    EXPECT_EQ(json::dump(Json("\xED\xA0\x80")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(json::dump(Json("\xC0\xAF")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // The parser refuses broken UTF-8, so this shows that the repaired text can be read again.
    EXPECT_TRUE(json::parse(json::dump(Json("x\xFFy"))).has_value());

    // JSON has no binary type; the bytes are written as an array of unsigned numbers, so 255 does
    // not turn into -1.
    EXPECT_EQ(json::dump(Json::binary({ 0, 127, 255 })), "[0,127,255]");
}

TEST(JsonParse, KeepsOrderAndIntegerKindAndRefusesBadText)
{
    const auto value = json::parse(R"({"z":1,"a":1.0,"m":[true,null,"x"]})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->begin().key(), "z");
    // A number without a point or exponent stays an integer and 1.0 stays a real. Without that
    // difference the text could not be written back unchanged two lines below.
    EXPECT_TRUE((*value)["z"].is_number_integer());
    EXPECT_TRUE((*value)["a"].is_number_float());
    EXPECT_EQ(json::dump(*value), R"({"z":1,"a":1.0,"m":[true,null,"x"]})");
    EXPECT_TRUE(json::parse(QByteArray("[1,2]")).has_value());

    // Besides broken syntax the list has blank input, text after the value, a byte that is not
    // UTF-8, and 1e400, which is well formed but too large for a double.
    const char *bad[] = { "",    "   ",         "{",        "{\"a\":}", "[1,]",     "NaN",
                          "'x'", "{\"a\":1} x", "\"\xFF\"", "1e400",    "{\"a\" 1}" };
    for (const char *text : bad)
        EXPECT_FALSE(json::parse(text).has_value()) << text;
}

// Nesting is accepted up to 512 levels and refused from 513. The limit matters because a tree that
// deep could exhaust the stack in code that walks it recursively.
TEST(JsonParse, RefusesHostileNestingButNotBracketsInStrings)
{
    EXPECT_FALSE(json::parse(std::string(100000, '[') + std::string(100000, ']')).has_value());
    EXPECT_TRUE(json::parse(std::string(512, '[') + std::string(512, ']')).has_value());
    EXPECT_FALSE(json::parse(std::string(513, '[') + std::string(513, ']')).has_value());
    // The 2000 braces stand inside a string and open nothing. The escaped quote after them does
    // not end the string, so a depth count has to follow escapes as well.
    const std::string inString = "[\"" + std::string(2000, '{') + "\\\"\"]";
    EXPECT_TRUE(json::parse(inString).has_value());
}

// Scalars come back as text, reals in Dart's form, so 10.0 gives \"10.0\" and not \"10\". Null,
// arrays, objects and missing keys give the fallback.
TEST(JsonText, ReadsAFieldWhateverTypeAnOlderVersionWrote)
{
    const Json row = { { "s", "Çay" },         { "i", 42 },
                       { "r", 19.99 },         { "r0", 10.0 },
                       { "t", true },          { "f", false },
                       { "n", nullptr },       { "a", Json::array({ 1 }) },
                       { "o", Json::object() } };
    const struct
    {
        const char *key;
        QString expected;
    } cases[] = {
        { "s", QString::fromUtf8("Çay") },
        { "i", "42" },
        { "r", "19.99" },
        { "r0", "10.0" },
        { "t", "true" },
        { "f", "false" },
        { "n", "-" },
        { "a", "-" },
        { "o", "-" },
        { "missing", "-" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::text(row, c.key, "-"), c.expected) << c.key;
    // A value that is not an object has no fields, so it gives the fallback too and does not
    // throw.
    EXPECT_EQ(json::text(Json::array({ 1 }), "s", "-"), "-");
    // Without a fallback the result is a null QString, which a caller can tell from a field that
    // holds an empty string.
    EXPECT_TRUE(json::text(row, "missing").isNull());
}

// --- Qt types -------------------------------------------------------------------------------

TEST(JsonQtTypes, QStringIsUtf8InEveryJsonFlavour)
{
    const QString turkish = QString::fromUtf8("ğüşıöçİ");
    // Seven letters are seven UTF-16 units. Another size would mean the literal was decoded
    // wrongly, and the comparisons below would then prove nothing.
    ASSERT_EQ(turkish.size(), 7);

    Json j;
    j["name"] = turkish;
    EXPECT_EQ(j["name"].get<std::string>(), "ğüşıöçİ");
    const auto back = json::parse(json::dump(j));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)["name"].get<QString>(), turkish);

    // The conversion must work for nlohmann's default type as well as for Json, so both are tried.
    nlohmann::json plain = turkish;
    EXPECT_EQ(plain.get<std::string>(), "ğüşıöçİ");
    EXPECT_EQ(plain.get<QString>(), turkish);

    // A null value reads as a null string, but a number is a type error: get converts strictly,
    // unlike json::text, which turns 42 into \"42\".
    EXPECT_TRUE(Json().get<QString>().isNull());
    EXPECT_THROW(Json(5).get<QString>(), Json::type_error);
}

TEST(JsonQtTypes, QByteArrayIsBase64)
{
    // The length is given because the data starts with a zero byte, at which a C string would end.
    // The last letter takes two bytes in UTF-8, so the total is five: three make \"AP8Q\" and two
    // make \"xJ4=\".
    const QByteArray bytes("\x00\xFF\x10Ğ", 5);
    const Json j = bytes;
    EXPECT_EQ(j.get<std::string>(), "AP8QxJ4=");
    EXPECT_EQ(j.get<QByteArray>(), bytes);
    EXPECT_EQ(json::parse(json::dump(j))->get<QByteArray>(), bytes);
    EXPECT_TRUE(Json().get<QByteArray>().isEmpty());
    const nlohmann::json plain = bytes;
    EXPECT_EQ(plain.get<QByteArray>(), bytes);
}

// Local times are written without a zone, UTC times with Z, and an invalid time as null, which
// reads back as an invalid time.
TEST(JsonQtTypes, QDateTimeIsLegacyIsoTextAndNullWhenInvalid)
{
    Json j;
    j["at"] = localSample();
    j["utc"] = localSample().toUTC();
    j["never"] = QDateTime();
    EXPECT_EQ(json::dump(j),
              R"({"at":"2026-12-15T05:26:48.040","utc":"2026-12-15T02:26:48.040Z","never":null})");
    EXPECT_EQ(j["at"].get<QDateTime>(), localSample());
    // QDateTime compares instants, so the time read from the Z text equals the local sample
    // although its clock fields were written in UTC.
    EXPECT_EQ(j["utc"].get<QDateTime>(), localSample());
    EXPECT_FALSE(j["never"].get<QDateTime>().isValid());
    EXPECT_FALSE(Json("garbage").get<QDateTime>().isValid());
}

// --- time ----------------------------------------------------------------------------------

TEST(JsonToIso8601, WritesDartsText)
{
    const struct
    {
        QDateTime when;
        const char *text;
    } cases[] = {
        { localSample(), "2026-12-15T05:26:48.040" },
        { localSample().toUTC(), "2026-12-15T02:26:48.040Z" },
        { QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), "2026-01-02T03:04:05.006" },
        { QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59, 999)), "2026-01-02T23:59:59.999" },
        { QDateTime(QDate(2026, 1, 2), QTime(0, 0)), "2026-01-02T00:00:00.000" },
        // A fixed offset is written as the same instant in UTC.
        { QDateTime(QDate(2026, 12, 15), QTime(3, 26, 48, 40), Qt::OffsetFromUTC, 3600),
          "2026-12-15T02:26:48.040Z" },
        // Year edges; Qt's year -1 is Dart's year 0.
        { QDateTime(QDate(1, 1, 1), QTime(0, 0)), "0001-01-01T00:00:00.000" },
        { QDateTime(QDate(999, 3, 4), QTime(0, 0), Qt::UTC), "0999-03-04T00:00:00.000Z" },
        { QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
          "9999-12-31T23:59:59.999Z" },
        { QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), "+010000-01-01T00:00:00.000Z" },
        { QDateTime(QDate(123456, 1, 1), QTime(0, 0), Qt::UTC), "+123456-01-01T00:00:00.000Z" },
        { QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC), "0000-01-01T00:00:00.000Z" },
        { QDateTime(QDate(-2, 1, 1), QTime(0, 0), Qt::UTC), "-0001-01-01T00:00:00.000Z" },
        { QDateTime(QDate(-10000, 1, 1), QTime(0, 0), Qt::UTC), "-9999-01-01T00:00:00.000Z" },
        { QDateTime(QDate(-10001, 1, 1), QTime(0, 0), Qt::UTC), "-010000-01-01T00:00:00.000Z" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(json::toIso8601(c.when), QString::fromLatin1(c.text));
        // What we write, we read back as the same instant.
        const auto back = json::readDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(back->toMSecsSinceEpoch(), c.when.toMSecsSinceEpoch()) << c.text;
    }
    // An invalid time gives an empty text, not a made-up date.
    EXPECT_EQ(json::toIso8601(QDateTime()), QString());
}

// The stamp written straight from the instant is toIso8601's text of that instant in UTC, for
// every instant: the edges of days, months, leap days, eras and the four-digit years, the
// instants either side of 1970, those beyond the four digits, and a spread of others.
TEST(JsonToIso8601, WritesAnInstantStraightAsItsUtcText)
{
    // The slower way through QDateTime is the reference that utcIso8601 must match for each
    // instant.
    const auto viaDateTime = [](qint64 ms) {
        return json::toIso8601(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    };
    constexpr qint64 kDay = 86'400'000;
    // Instants just before 1970 catch division that rounds toward zero: -1 belongs to day -1 with
    // 86,399,999 ms gone, while plain integer division would put it in day 0.
    std::vector<qint64> instants = { 0,
                                     -1,
                                     1,
                                     kDay - 1,
                                     kDay,
                                     -kDay,
                                     -kDay - 1,
                                     kSampleMs,
                                     951'782'400'000,
                                     951'868'799'999,
                                     -62'135'596'800'000,
                                     -62'135'596'800'001,
                                     253'402'300'799'999,
                                     253'402'300'800'000,
                                     4'102'444'800'000,
                                     -2'208'988'800'000,
                                     -12'219'292'800'000,
                                     std::numeric_limits<qint64>::min() / 1000,
                                     std::numeric_limits<qint64>::max() / 1000 };
    // Midnights and the millisecond before each, from 1600 through 2400 every 97 days (every
    // day of the week and of the month comes round), and a spread over the four-digit years.
    for (qint64 day = -135'140; day < 157'000; day += 97)
        for (const qint64 ms : { day * kDay, day * kDay - 1, day * kDay + 45'296'789 })
            instants.push_back(ms);
    // Unsigned arithmetic wraps without undefined behaviour, and the fixed start makes the spread
    // the same on each run.
    quint64 state = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < 20'000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The remainder is shifted by the first instant of year 1, so the results run from there
        // to just past the end of year 9999.
        instants.push_back(qint64(state % 315'538'070'400'000ULL) - 62'135'596'800'000);
    }
    for (const qint64 ms : instants)
        ASSERT_EQ(json::utcIso8601(ms), viaDateTime(ms)) << ms;
}

// Text without a zone is taken as local time and a date alone as local midnight. With Z or an
// offset the instant is worked out from it: 04:56:48.040+02:30 is 02:26:48.040Z, the sample again.
// Fractions may have any of the lengths shown and are cut to milliseconds, so .04 is 40 ms and
// .040999 stays 40 ms instead of becoming 41.
TEST(JsonReadDateTime, AcceptsEveryFormOlderRowsAndPeersUse)
{
    const qint64 midnight = QDateTime(QDate(2026, 12, 15), QTime(0, 0)).toMSecsSinceEpoch();
    const struct
    {
        const char *text;
        qint64 ms;
    } cases[] = {
        { "2026-12-15", midnight },
        { "2026-12-15T05:26", kSampleMs - 48040 },
        { "2026-12-15T05:26:48", kSampleMs - 40 },
        { "2026-12-15T05:26:48.040", kSampleMs },
        { "2026-12-15 05:26:48.040", kSampleMs },
        { "2026-12-15T05:26:48.04", kSampleMs },
        { "2026-12-15T05:26:48.040999", kSampleMs },
        { "2026-12-15T05:26:48.0401234567", kSampleMs },
        { "2026-12-15T05:26:48,5", kSampleMs + 460 },
        { "2026-12-15T02:26:48.040Z", kSampleMs },
        { "2026-12-15T02:26:48.040z", kSampleMs },
        { "2026-12-15T05:26:48.040+03:00", kSampleMs },
        { "2026-12-15T05:26:48.040+0300", kSampleMs },
        { "2026-12-15T04:56:48.040+02:30", kSampleMs },
        { "2026-12-14T23:26:48.040-03:00", kSampleMs },
        { "2026-12-15 02:26:48.040+00", kSampleMs },
        { "2026-12-15 02:26:48.040 Z", kSampleMs },
        { "20261215T052648.040", kSampleMs },
        { "  2026-12-15T05:26:48.040\n", kSampleMs },
        { "+002026-12-15T05:26:48.040", kSampleMs },
        { "1797301608040", kSampleMs },
        { "-1000", -1000 },
        { "0", 0 },
    };
    for (const auto &c : cases) {
        const auto read = json::readDateTime(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->toMSecsSinceEpoch(), c.ms) << c.text;
        // The result is in local time whatever zone the text named, so callers can show it without
        // converting.
        EXPECT_EQ(read->timeSpec(), Qt::LocalTime) << c.text;
        // The same text inside a Json value reads alike.
        EXPECT_EQ(json::readDateTime(Json(c.text)), read) << c.text;
    }
    EXPECT_EQ(*json::readDateTime("2026-12-15T02:26:48.040Z"), localSample());
}

// Each text is near an accepted one: a month or day out of range, a clock field too large, a part
// cut short, or a zone without a time. A lower-case t is refused although a lower-case z is
// accepted, and a leading plus is refused before epoch digits although a minus is accepted.
TEST(JsonReadDateTime, RefusesWhatIsNoTime)
{
    const char *bad[] = { "",
                          "   ",
                          "garbage",
                          "2026-12",
                          "2026-13-01",
                          "2026-00-10",
                          "2026-02-29",
                          "2026-12-32",
                          "2026-12-15T24:00",
                          "2026-12-15T05:60",
                          "2026-12-15T05:26:61",
                          "2026-12-15T",
                          "2026-12-15T5:26",
                          "2026-12-15T05:26:48.",
                          "2026-12-15Z",
                          "2026-12-15T05:26+3",
                          "2026-12-15T05:26+24:00",
                          "2026-12-15T05:26+03:60",
                          "2026-12-15T05:26:48.040+03:00x",
                          "15.12.2026",
                          "2026/12/15",
                          "2026-12-15t05:26",
                          "1e12",
                          "12.5",
                          "-",
                          "+1797301608040",
                          "1234567890123456789012",
                          "9000000000000000",
                          "275761-01-01",
                          "2026-12-15T05:26:48.040Ω" };
    for (const char *text : bad) {
        EXPECT_FALSE(json::readDateTime(text).has_value()) << text;
        EXPECT_FALSE(json::readDateTime(Json(text)).has_value()) << text;
    }
    // The largest unsigned value must not be squeezed into qint64, where it would become -1 and
    // pass for a time just before 1970. Both 9e15 and its text form above lie beyond the accepted
    // range.
    const Json notTimes[] = { Json(),
                              Json(true),
                              Json::array(),
                              Json::object(),
                              Json(kNaN),
                              Json(kInf),
                              Json(std::numeric_limits<std::uint64_t>::max()),
                              Json(9e15) };
    for (const auto &value : notTimes)
        EXPECT_FALSE(json::readDateTime(value).has_value()) << value.dump();
    // 2024 is a leap year, so the refusal of 29 February 2026 above comes from the calendar and
    // not from a fixed limit of 28 days.
    EXPECT_TRUE(json::readDateTime("2024-02-29").has_value());
    // Digits alone are always epoch time, even when they look like a year.
    EXPECT_EQ(json::readDateTime("2026")->toMSecsSinceEpoch(), 2026);
    // Digits alone are always epoch time, even when they look like a year.
    EXPECT_EQ(json::readDateTime("2026")->toMSecsSinceEpoch(), 2026);
}

TEST(JsonReadDateTime, ReadsEpochNumbersAsMillisecondsOrSmallOnesAsSecondsWhenAllowed)
{
    // Whole seconds: the division drops the sample's 40 ms and leaves 1797301608.
    const qint64 seconds = kSampleMs / 1000;
    const struct
    {
        Json value;
        bool allowSeconds;
        qint64 ms;
    } cases[] = {
        { Json(kSampleMs), false, kSampleMs },
        { Json(kSampleMs), true, kSampleMs },
        { Json(std::uint64_t(kSampleMs)), false, kSampleMs },
        { Json(double(kSampleMs) + 0.9), false, kSampleMs },
        { Json(std::to_string(kSampleMs)), true, kSampleMs },
        { Json(seconds), false, seconds },
        { Json(seconds), true, seconds * 1000 },
        { Json(double(seconds) + 0.25), true, seconds * 1000 + 250 },
        { Json(std::to_string(seconds)), true, seconds * 1000 },
        { Json(-seconds), true, -seconds * 1000 },
        // The threshold: below 1e11 is seconds, from 1e11 on milliseconds.
        { Json(99'999'999'999), true, 99'999'999'999'000 },
        { Json(100'000'000'000), true, 100'000'000'000 },
    };
    for (const auto &c : cases) {
        const auto read = json::readDateTime(c.value, c.allowSeconds);
        ASSERT_TRUE(read.has_value()) << c.value.dump();
        EXPECT_EQ(read->toMSecsSinceEpoch(), c.ms) << c.value.dump();
        EXPECT_EQ(read->timeSpec(), Qt::LocalTime);
    }
    // The overload for plain text takes the same flag and must treat a short run of digits as
    // seconds too.
    EXPECT_EQ(json::readDateTime(QString::number(seconds), true)->toMSecsSinceEpoch(),
              seconds * 1000);
}

} // namespace
} // namespace korvane
