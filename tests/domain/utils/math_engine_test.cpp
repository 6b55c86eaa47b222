#include "domain/utils/checked_clamp.h"
#include "domain/utils/math_engine.h"

#include "platform/errors/type_error.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(MathEngine, RoundTL)
{
    const struct
    {
        double amount;
        double rounded;
    } cases[] = {
        { 1.005, 1.0 },    { 2.675, 2.68 },      { 0.125, 0.13 },
        { -0.125, -0.13 }, { 10.0 / 3.0, 3.33 }, { 0.0, 0.0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MathEngine::roundTL(c.amount), c.rounded) << c.amount;

    EXPECT_THROW(MathEngine::roundTL(std::nan("")), ArgumentError);
    EXPECT_THROW(MathEngine::roundTL(std::numeric_limits<double>::infinity()), ArgumentError);
    EXPECT_THROW(MathEngine::roundTL(std::numeric_limits<double>::max()), ArgumentError);
}

struct Product
{
    QString id;
    double price;
    bool operator<(const Product &other) const { return id < other.id; }
};

TEST(MathEngine, CartTotalOverProductsAndQuantities)
{
    const std::map<Product, double> cart { { { QStringLiteral("a"), 0.1 }, 3 },
                                           { { QStringLiteral("b"), 0.2 }, 1 },
                                           { { QStringLiteral("c"), 1.005 }, 1 } };
    // 0.3 + 0.2 + 1.005 adds up to the real nearest 1.505, whose product by 100 is 150.5.
    EXPECT_EQ(MathEngine::calculateCartTotal(cart), 1.51);
    const std::vector<std::pair<Product, int>> lines { { { QStringLiteral("kg"), 12.5 }, 2 } };
    EXPECT_EQ(MathEngine::calculateCartTotal(lines), 25.0);
    EXPECT_EQ(MathEngine::calculateCartTotal(std::map<Product, double> {}), 0.0);
}

TEST(MathEngine, MappedItemsTotalReadsTheUnitPriceFallbacks)
{
    const Json lines = Json::parse(R"([
        {"quantity": 2, "unit_price": 1.25, "unitPrice": 99, "price": 99},
        {"quantity": 1, "unit_price": null, "unitPrice": 0.5, "price": 99},
        {"quantity": 3, "price": 0.1},
        {"unit_price": 50},
        {"quantity": null, "price": 50},
        {"quantity": 4}
    ])");
    EXPECT_EQ(MathEngine::calculateMappedItemsTotal(lines), 3.3); // 2.5 + 0.5 + 0.3
    EXPECT_EQ(MathEngine::calculateMappedItemsTotal(std::vector<Json> {}), 0.0);

    EXPECT_THROW(
            MathEngine::calculateMappedItemsTotal(Json::parse(R"([{"quantity":"2","price":1}])")),
            TypeError);
    EXPECT_THROW(MathEngine::calculateMappedItemsTotal(
                         Json::parse(R"([{"quantity":1,"unit_price":"5"}])")),
                 TypeError);
    EXPECT_THROW(MathEngine::calculateMappedItemsTotal(Json::parse(R"([[1, 2]])")), TypeError);
}

TEST(CheckedClamp, RefusesBoundsInTheWrongOrder)
{
    EXPECT_EQ(checkedClamp(5, 0, 10), 5);
    EXPECT_EQ(checkedClamp(-1, 0, 10), 0);
    EXPECT_EQ(checkedClamp(11, 0, 10), 10);
    EXPECT_EQ(checkedClamp(3.5, 3.5, 3.5), 3.5);
    EXPECT_THROW(checkedClamp(5, 10, 0), ArgumentError);
}

} // namespace
} // namespace korvane
