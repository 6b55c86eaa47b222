/*
 * Checks how a total is split between cash, card and debt, first by a table of amounts and then
 * with input that cannot be split.
 */
#include "domain/services/mixed_payment_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

// The first four numbers are the input in the order calculate takes them; the rest is the expected
// result.
struct SplitCase
{
    const char *name;
    double cash, card, debt, total;
    double applied, change, remaining;
    bool valid;
    double paid, allocated;
};

TEST(MixedPaymentCalculator, SplitsTheTotalByTheTable)
{
    // In "three parts", card and debt cover 50 of 100, so 50 of the 60 in cash is applied and 10
    // is change; 80 counts as paid and, with the debt, 100 as allocated. In the last row 0.10 +
    // 0.20 is slightly more than 0.30 as a double, so without rounding it would be refused as
    // above the total.
    const SplitCase cases[] = {
        { "surplus cash is change", 100, 30, 0, 100, 70, 30, 0, true, 100, 100 },
        { "three parts", 60, 30, 20, 100, 50, 10, 0, true, 80, 100 },
        { "short cash leaves a remainder", 50, 30, 0, 100, 50, 0, 20, false, 80, 80 },
        { "card and debt above the total", 0, 80, 40, 100, 0, 0, 0, false, 80, 120 },
        { "zero total", 10, 5, 5, 0, 0, 0, 0, false, 5, 10 },
        { "negative total", 10, 0, 0, -5, 0, 0, 0, false, 0, 0 },
        { "kuruş compared after rounding", 0, 0.10, 0.20, 0.30, 0, 0, 0, true, 0.10, 0.30 },
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const MixedPaymentResult r
                = MixedPaymentCalculator::calculate(c.cash, c.card, c.debt, c.total);
        EXPECT_DOUBLE_EQ(r.cashApplied, c.applied);
        EXPECT_DOUBLE_EQ(r.change, c.change);
        EXPECT_DOUBLE_EQ(r.remaining, c.remaining);
        EXPECT_EQ(r.isValid, c.valid);
        EXPECT_DOUBLE_EQ(r.paidAmount(), c.paid);
        EXPECT_DOUBLE_EQ(r.allocatedTotal(), c.allocated);
    }
}

TEST(MixedPaymentCalculator, UnusablePartsComeBackAsGiven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Input that cannot be used comes back unrounded, 10.005 and 3.333 included, with no cash
    // applied and the whole total remaining.
    const MixedPaymentResult negative = MixedPaymentCalculator::calculate(10.005, -1, 3.333, 100);
    EXPECT_FALSE(negative.isValid);
    EXPECT_DOUBLE_EQ(negative.cashTendered, 10.005);
    EXPECT_DOUBLE_EQ(negative.card, -1);
    EXPECT_DOUBLE_EQ(negative.debt, 3.333);
    EXPECT_DOUBLE_EQ(negative.cashApplied, 0);
    EXPECT_DOUBLE_EQ(negative.remaining, 100);

    const MixedPaymentResult notANumber = MixedPaymentCalculator::calculate(nan, 0, 0, 50);
    EXPECT_FALSE(notANumber.isValid);
    // NaN is not equal even to itself, so an equality check would fail here.
    EXPECT_TRUE(std::isnan(notANumber.cashTendered));
    EXPECT_DOUBLE_EQ(notANumber.remaining, 50);
}

} // namespace
} // namespace korvane
