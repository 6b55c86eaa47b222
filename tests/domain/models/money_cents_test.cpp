#include "domain/models/money_cents.h"

#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <QSet>

#include <cmath>
#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

namespace korvane {
using namespace Qt::StringLiterals;
namespace {

TEST(MoneyCents, DisplayForms)
{
    const struct
    {
        qint64 value;
        QString formatTL;
    } cases[] = {
        { 123456, u"1234,56 ₺"_s },
        { -5, u"-0,05 ₺"_s },
        { 0, u"0,00 ₺"_s },
        { 100, u"1,00 ₺"_s },
        { -123456789012, u"-1234567890,12 ₺"_s },
        { std::numeric_limits<qint64>::min(), u"-92233720368547758,08 ₺"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoneyCents(c.value).formatTL(), c.formatTL) << c.value;
    EXPECT_EQ(MoneyCents(1250).toString(), u"1250c (12,50 ₺)"_s);
}

TEST(MoneyCents, MultiplicationRoundsHalvesAwayFromZero)
{
    const struct
    {
        qint64 value;
        double factor;
        qint64 expected;
    } cases[] = {
        { 250, 0.5, 125 },   { 5, 0.5, 3 },   { -5, 0.5, -3 }, { 1999, 0.18, 360 }, // 359.82
        { 100, -1.5, -150 }, { 0, 1e300, 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ((MoneyCents(c.value) * c.factor).value(), c.expected)
                << c.value << " × " << c.factor;

    EXPECT_THROW(MoneyCents(1) * std::nan(""), ArgumentError);
    EXPECT_THROW(MoneyCents(1) * std::numeric_limits<double>::infinity(), ArgumentError);
    EXPECT_THROW(MoneyCents(std::numeric_limits<qint64>::max()) * 2.0, ArgumentError);
}

TEST(MoneyCents, ArithmeticAndComparison)
{
    const MoneyCents a(1050), b(-250);
    EXPECT_EQ((a + b).value(), 800);
    EXPECT_EQ((a - b).value(), 1300);
    EXPECT_EQ((-b).value(), 250);
    EXPECT_TRUE(b.isNegative());
    EXPECT_FALSE(MoneyCents(0).isNegative());
    EXPECT_DOUBLE_EQ(a.toLira(), 10.5);
    EXPECT_EQ(a.compareTo(b), 1);
    EXPECT_EQ(b.compareTo(a), -1);
    EXPECT_EQ(a.compareTo(MoneyCents(1050)), 0);
    EXPECT_LT(b, a);
}

TEST(MoneyCents, EqualAmountsHashAlike)
{
    QSet<MoneyCents> qtSet { MoneyCents(100), MoneyCents(100), MoneyCents(-100) };
    std::unordered_set<MoneyCents> stdSet { MoneyCents(7), MoneyCents(7) };
    EXPECT_EQ(qtSet.size(), 2);
    EXPECT_EQ(stdSet.size(), 1u);
    EXPECT_EQ(MoneyCents(100), MoneyCents(50) + MoneyCents(50));
    EXPECT_NE(MoneyCents(100), MoneyCents(101));
}

} // namespace
} // namespace korvane
