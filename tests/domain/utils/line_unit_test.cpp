#include "domain/utils/line_unit.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(LineUnit, TheUnitALineCountsIn)
{
    // A weighed product sells by the kilogram whatever its unit word says.
    EXPECT_EQ(LineUnit::ofProduct(QStringLiteral("weighed"), QStringLiteral("gr")), "kg");
    EXPECT_EQ(LineUnit::ofProduct(QStringLiteral("weighed"), QStringLiteral("adet")), "kg");
    EXPECT_EQ(LineUnit::ofProduct(QStringLiteral("piece"), QStringLiteral(" paket ")), "paket");
    EXPECT_EQ(LineUnit::ofProduct(QStringLiteral("piece"), QString()), "adet");

    const struct
    {
        const char *label;
        Json line;
        const char *unit;
    } lines[] = {
        { "its own unit", { { "unit", "lt" }, { "quantity", 0.5 } }, "lt" },
        { "the cart's weighed flag", { { "is_weighed", true }, { "quantity", 1.0 } }, "kg" },
        { "a fraction and nothing else", { { "quantity", 1.75 } }, "kg" },
        { "a whole quantity and nothing else", { { "quantity", 2 } }, "adet" },
        { "a blank unit", { { "unit", " " }, { "quantity", 2 } }, "adet" },
        { "no quantity", Json::object(), "adet" },
    };
    for (const auto &c : lines)
        EXPECT_EQ(LineUnit::ofLine(c.line), QString::fromLatin1(c.unit)) << c.label;
    EXPECT_FALSE(LineUnit::namedBy({ { "quantity", 1.75 } }));
}

TEST(LineUnit, QuantityTexts)
{
    const struct
    {
        double quantity;
        const char *unit;
        const char *text;
        const char *factor;
    } cases[] = {
        { 1.75, "kg", "1,75 kg", "1,75 kg" },    { 0.125, "kg", "0,125 kg", "0,125 kg" },
        { 2.0, "kg", "2 kg", "2 kg" },           { 3.0, "adet", "3 adet", "3" },
        { 1500.0, "adet", "1500 adet", "1500" }, { 1.0, "paket", "1 paket", "1 paket" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LineUnit::text(c.quantity, QString::fromLatin1(c.unit)),
                  QString::fromUtf8(c.text));
        EXPECT_EQ(LineUnit::factorText(c.quantity, QString::fromLatin1(c.unit)),
                  QString::fromUtf8(c.factor));
    }
}

} // namespace
} // namespace korvane
