#include "domain/utils/number_text.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

TEST(NumberText, RealTextIsTheShortestRoundTripWithADecimal)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        { 10.0, "10.0" },
        { 0.1, "0.1" },
        { 2.5, "2.5" },
        { -1234.5678, "-1234.5678" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { -0.0, "-0.0" },
        { 0.000001, "0.000001" },
        { 1.5e-7, "1.5e-7" },
        { 1e-7, "1e-7" },
        { 123456789012345680000.0, "123456789012345680000.0" },
        { 1e21, "1e+21" },
        { -2.5e22, "-2.5e+22" },
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { -std::numeric_limits<double>::infinity(), "-Infinity" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(realText(c.value), QString::fromLatin1(c.text));
        if (std::isfinite(c.value)) {
            EXPECT_EQ(parseFiniteReal(realText(c.value)), c.value) << c.text;
        }
    }
}

TEST(NumberText, ParsersTakeOnlyPlainDecimalText)
{
    EXPECT_EQ(parseDecimalInteger(QStringLiteral(" +42 ")), 42);
    EXPECT_EQ(parseDecimalInteger(QStringLiteral("-7")), -7);
    EXPECT_EQ(parseDecimalInteger(QStringLiteral("9223372036854775807")),
              std::numeric_limits<qint64>::max());
    for (const char *bad :
         { "", " ", "+", "+-1", "--1", "1.0", "1e3", "0x10", "12a", "١٢", "9223372036854775808" }) {
        EXPECT_EQ(parseDecimalInteger(QString::fromUtf8(bad)), std::nullopt) << bad;
    }

    EXPECT_EQ(parseFiniteReal(QStringLiteral(" .5 ")), 0.5);
    EXPECT_EQ(parseFiniteReal(QStringLiteral("+1e3")), 1000.0);
    EXPECT_EQ(parseFiniteReal(QStringLiteral("5.")), 5.0);
    for (const char *bad : { "", "NaN", "Infinity", "inf", "1e400", "12,5", "1.2.3", "0x1p3" }) {
        EXPECT_EQ(parseFiniteReal(QString::fromUtf8(bad)), std::nullopt) << bad;
    }
}

TEST(NumberText, TruncationSaturatesAtTheIntegerLimits)
{
    EXPECT_EQ(truncateToInt64(-2.9), -2);
    EXPECT_EQ(truncateToInt64(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(truncateToInt64(-1e300), std::numeric_limits<qint64>::min());
    EXPECT_EQ(truncateToInt64(std::numeric_limits<double>::quiet_NaN()), 0);
}

} // namespace
} // namespace korvane
