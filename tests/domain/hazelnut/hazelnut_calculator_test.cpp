/*
 * Pins the rounding rule and the hazelnut formulas built on it with worked figures. Rounding looks
 * at the exact binary value of a double and sends true halves away from zero, so the results can
 * be compared with plain equality. The calculator tests then cover net weight, average rendiment,
 * unit price and total, including zero and negative input.
 */
#include "domain/services/hazelnut_calculator.h"
#include "domain/utils/fixed_decimals.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

TEST(FixedDecimalsTest, RoundsTheExactValueWithHalvesAwayFromZero)
{
    // A decimal such as 2.675 has no exact double and is stored slightly lower, so it rounds down,
    // while 0.125 is exact and rounds up. Scaling by 100 and rounding would get such cases wrong,
    // because the multiplication itself can land on a half. Not-a-number gives "0.00".
    const struct
    {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        { 0.125, 2, "0.13" }, // an exact half: away from zero, not to even
        { 0.375, 2, "0.38" },
        { -0.125, 2, "-0.13" },
        { 2.675, 2, "2.67" }, // stored just below 2.675
        { 1.005, 2, "1.00" }, // stored just below 1.005
        { 49.3333333, 2, "49.33" },
        { 9.995, 2, "9.99" }, // stored just below
        { 9.9951, 2, "10.00" }, // carries into a new digit
        { 0.25, 1, "0.3" },
        { 0.35, 1, "0.3" }, // stored just below 0.35
        { 2.5, 0, "3" },
        { -0.001, 2, "0.00" }, // no "-0.00"
        { 0.0, 2, "0.00" },
        { 1e15 + 0.5, 2, "1000000000000000.50" },
        { std::numeric_limits<double>::quiet_NaN(), 2, "0.00" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(fixedDecimals(c.value, c.decimals), QString::fromLatin1(c.text))
                << c.value << " to " << c.decimals;
    // The numeric form must follow the same rule as the text form.
    EXPECT_EQ(roundToDecimals(0.125, 2), 0.13);
    EXPECT_EQ(roundToDecimals(2.675, 2), 2.67);
}

TEST(HazelnutCalculatorTest, NetKg)
{
    // A tare above zero is used alone: 1000 - 25 = 975. Without one, the sacks are deducted: 100 -
    // 3 x 1.5 = 95.5. The result never drops below zero in these cases.
    const struct
    {
        double gross, tare;
        int sacks;
        double perSack, net;
    } cases[] = {
        { 1000, 0, 20, 1.0, 980 }, // sacks when no tare was weighed
        { 1000, 25, 20, 1.0, 975 }, // a weighed tare ignores the sacks
        { 100, 0, 3, 1.5, 95.5 },
        { 50, 60, 0, 1.0, 0 }, // the tare eats the gross
        { 0, 0, 0, 1.0, 0 },
        { -5, 0, 0, 1.0, 0 },
        { 100.125, 0, 0, 1.0, 100.13 }, // rounded, halves away from zero
    };
    for (const auto &c : cases)
        EXPECT_EQ(HazelnutCalculator::calculateNetKg(c.gross, c.tare, c.sacks, c.perSack), c.net)
                << c.gross << " - " << c.tare << " / " << c.sacks << " x " << c.perSack;
}

TEST(HazelnutCalculatorTest, AverageRendiment)
{
    // Weighted by kilograms: (48 x 1000 + 52 x 500) / 1500 = 49.333..., rounded to 49.33.
    EXPECT_EQ(HazelnutCalculator::calculateWeightedAverageRendiment(48, 1000, 500, 52), 49.33);
    EXPECT_EQ(HazelnutCalculator::calculateWeightedAverageRendiment(49.333333, 1500, 0, 60),
              49.333333)
            << "adding nothing keeps the average exactly";
    // With no stock, the new value is taken alone but still rounded to two places. The next line
    // shows that negative stock is treated as none.
    EXPECT_EQ(HazelnutCalculator::calculateWeightedAverageRendiment(50, 0, 100, 51.456), 51.46);
    EXPECT_EQ(HazelnutCalculator::calculateWeightedAverageRendiment(50, -3, 100, 51.125), 51.13);
}

TEST(HazelnutCalculatorTest, PriceAndAmount)
{
    EXPECT_EQ(HazelnutCalculator::calculateEffectiveUnitPrice(100, 52.5), 105.0);
    // Price times rendiment over 50: 137.5 x 51.37 / 50 = 141.2675, which rounds to 141.27. At a
    // rendiment of 50 the price would stay as it is.
    EXPECT_EQ(HazelnutCalculator::calculateEffectiveUnitPrice(137.5, 51.37), 141.27);
    EXPECT_EQ(HazelnutCalculator::calculateEffectiveUnitPrice(100, 0), 0.0);
    EXPECT_EQ(HazelnutCalculator::calculateEffectiveUnitPrice(0, 50), 0.0);
    EXPECT_EQ(HazelnutCalculator::calculateEffectiveUnitPrice(-10, 50), 0.0);
    EXPECT_EQ(HazelnutCalculator::calculateTotalAmount(100, 105), 10500.0);
    EXPECT_EQ(HazelnutCalculator::calculateTotalAmount(0.5, 0.25), 0.13) << "0.125 rounds up";
    EXPECT_EQ(HazelnutCalculator::calculateTotalAmount(100, 0), 0.0);
    // A negative quantity yields zero, not a negative amount.
    EXPECT_EQ(HazelnutCalculator::calculateTotalAmount(-1, 10), 0.0);
}

} // namespace
} // namespace korvane
