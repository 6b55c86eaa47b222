#include "presentation/pages/reports/end_of_day_panel_kit.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(EodMoneyTest, WritesTurkishGroupingWithoutSymbol)
{
    const struct
    {
        double amount;
        const char *text;
    } cases[] = { { 1234.5, "1.234,50" }, { 0, "0,00" }, { -50, "-50,00" }, { 1750.004, "1.750,00" },
                  { 1234567.891, "1.234.567,89" } };
    for (const auto &c : cases)
        EXPECT_EQ(eodMoney(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

} // namespace
} // namespace korvane::test
