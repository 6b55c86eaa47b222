#include "domain/utils/safe_money.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SafeMoney, ToCentsRoundsTheComputedRealHalvesAwayFromZero)
{
    const struct
    {
        double amount;
        qint64 cents;
    } cases[] = {
        { 1.005, 100 }, // 1.005 × 100 is 100.4999… as a real
        { 2.675, 268 }, // 2.675 × 100 comes out as exactly 267.5, which rounds away from zero
        { 0.125, 13 },
        { -0.125, -13 },
        { 0.015, 2 },
        { 1.5, 150 },
        { 0.285, 28 },
        { -2.675, -268 },
        { -2.5, -250 },
        { 19.99, 1999 },
        { 0.0, 0 },
        { std::nan(""), 0 },
        { kInf, 0 },
        { -kInf, 0 },
        { 1e300, (qint64(1) << 62) - 1 },
        { -1e300, 1 - (qint64(1) << 62) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeMoney::toCents(c.amount), c.cents) << c.amount;
}

TEST(SafeMoney, SumsAndComparisonsGoThroughKurus)
{
    EXPECT_EQ(SafeMoney::add(0.1, 0.2), 0.3);
    EXPECT_NE(0.1 + 0.2, 0.3); // what the kuruş detour is for
    EXPECT_EQ(SafeMoney::subtract(0.3, 0.1), 0.2);
    EXPECT_GT(SafeMoney::add(1e300, 1e300), 0.0); // saturated, not overflowed
    EXPECT_LT(SafeMoney::subtract(-1e300, 1e300), 0.0);

    EXPECT_TRUE(SafeMoney::isGreaterOrEqual(10.004, 10.0));
    EXPECT_FALSE(SafeMoney::isGreaterOrEqual(9.994, 10.0));
    EXPECT_TRUE(SafeMoney::isZero(0.004));
    EXPECT_FALSE(SafeMoney::isZero(0.005));
    EXPECT_TRUE(SafeMoney::isZero(std::nan("")));
    EXPECT_TRUE(SafeMoney::isPositive(0.005));
    EXPECT_FALSE(SafeMoney::isPositive(-0.01));
}

TEST(SafeMoney, SplitInstallmentsExamples)
{
    const struct
    {
        double total;
        int parts;
        QList<double> expected;
    } cases[] = {
        { 1000.00, 3, { 333, 333, 334 } },
        { 10.00, 3, { 3, 3, 4 } },
        { 0.50, 3, { 0.16, 0.16, 0.18 } },
        { 250.00, 4, { 62, 62, 62, 64 } },
        { 100.0, 0, {} },
        { 100.0, -2, {} },
        { -20.0, 2, { 0.0, 0.0 } },
        { 0.02, 3, { 0.0, 0.0, 0.02 } },
        { 99.999, 1, { 100.0 } },
        { 1234.56, 2, { 617, 617.56 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeMoney::splitInstallments(c.total, c.parts), c.expected)
                << c.total << " in " << c.parts;
}

TEST(SafeMoney, InstallmentsAlwaysAddUpToTheTotal)
{
    for (qint64 cents = 1; cents <= 250000; cents += 997) {
        for (int parts = 1; parts <= 24; ++parts) {
            const QList<double> split = SafeMoney::splitInstallments(cents / 100.0, parts);
            ASSERT_EQ(split.size(), parts);
            qint64 sum = 0;
            for (double part : split) {
                ASSERT_GE(part, 0.0);
                sum += SafeMoney::toCents(part);
            }
            ASSERT_EQ(sum, cents) << cents << " in " << parts;
        }
    }
}

} // namespace
} // namespace korvane
