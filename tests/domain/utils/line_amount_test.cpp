#include "domain/utils/line_amount.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct LineCase
{
    double unitPrice;
    double quantity;
    bool weighed;
    qint64 cents;
};

TEST(LineAmountTest, PricesPieceAndWeighedLinesInWholeKurus)
{
    const LineCase cases[] = {
        { 10.00, 0.333, true, 333 },  // 333 g at 10.00 a kilogram
        { 0.99, 0.001, true, 0 },     // 1 g rounds down
        { 0.01, 0.500, true, 1 },     // half a kuruş rounds up
        { 12.99, 0.337, true, 438 },  // 4.37763 lira
        { 0.70, 1, false, 70 },
        { 0.10, 3, false, 30 },       // never 0.30000000000000004
        { 2.675, 2, false, 536 },     // the unit price is rounded first, then multiplied
        { 5.00, 0, false, 0 },
        { 5.00, 1.5, false, 750 },
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(LineAmount::cents(c.unitPrice, c.quantity, c.weighed), c.cents)
                << c.unitPrice << " × " << c.quantity << (c.weighed ? " kg" : "");
}

TEST(LineAmountTest, AReturnedWeighedLineMirrorsItsSale)
{
    EXPECT_EQ(LineAmount::weighedCents(1, 500), 1);
    EXPECT_EQ(LineAmount::weighedCents(1, -500), -1);
    EXPECT_EQ(LineAmount::weighedCents(1299, 337), -LineAmount::weighedCents(1299, -337));
}

} // namespace
} // namespace korvane
