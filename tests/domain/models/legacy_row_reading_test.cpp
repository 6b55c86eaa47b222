// The tolerant reading rules every legacy record shares, checked through the records' own
// columns: rows from older schemas, from the server and from imports carry numbers as text,
// integers as reals, nulls and missing columns.
#include "domain/models/product_entity.h"
#include "domain/models/sale_entity.h"
#include "entity_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvane {

namespace {

using test::absent;
using test::rowWith;

TEST(LegacyRowReading, RealColumnsTakeNumbersAndNumberText)
{
    const struct
    {
        std::optional<Json> value;
        double expected;
    } cases[] = {
        { 12.5, 12.5 },
        { 12, 12.0 },
        { "12.5", 12.5 },
        { " 7 ", 7.0 },
        { "-1e3", -1000.0 },
        { "abc", 0.0 },
        { "12,5", 0.0 }, // no locale: a decimal comma is not a
                         // number
        { "NaN", 0.0 }, // never a stored amount
        { "", 0.0 },
        { true, 0.0 },
        { nullptr, 0.0 },
        { absent, 0.0 },
    };
    for (const auto &c : cases) {
        const Json row = rowWith("total_amount", c.value);
        EXPECT_EQ(SaleEntity::fromMap(row).totalAmount, c.expected) << row.dump();
    }
}

TEST(LegacyRowReading, IntegerColumnsTruncateAndFallBackToTheirDefault)
{
    const struct
    {
        std::optional<Json> value;
        int grams; // minimum_weight_grams, default 20
    } cases[] = {
        { 50, 50 },
        { 50.9, 50 },
        { -2.9, -2 },
        { "50", 50 },
        { " 50 ", 50 },
        { "+50", 50 },
        { "50.5", 20 }, // integer text only
        { "abc", 20 },
        { "", 20 },
        { nullptr, 20 },
        { absent, 20 },
        { 1e12, std::numeric_limits<int>::max() },
    };
    for (const auto &c : cases) {
        const Json row = rowWith("minimum_weight_grams", c.value);
        EXPECT_EQ(ProductEntity::fromMap(row).minimumWeightGrams, c.grams) << row.dump();
    }
}

TEST(LegacyRowReading, FlagColumnsTakeZeroOneInAnyForm)
{
    const struct
    {
        std::optional<Json> value;
        int isSynced;
    } cases[] = {
        { 1, 1 },       { 0, 0 },      { "1", 1 },    { "0", 0 }, { 1.0, 1 },
        { true, 1 },    { false, 0 },  { "true", 0 }, // text is read as a number, and this is none
        { nullptr, 0 }, { absent, 0 },
    };
    for (const auto &c : cases) {
        const Json row = rowWith("is_synced", c.value);
        EXPECT_EQ(SaleEntity::fromMap(row).isSynced, c.isSynced) << row.dump();
    }
}

// Stock keeps whether it was an integer: the row written back holds the same kind.
TEST(LegacyRowReading, QuantityKeepsIntegerOrRealAndMinStockDefaultsToFive)
{
    const struct
    {
        std::optional<Json> value;
        Number quantity; // default 0
        Number minStock; // default 5
    } cases[] = {
        { 3, 3, 3 },     { 2.5, 2.5, 2.5 },   { 3.0, 3.0, 3.0 },       { "3", 3, 3 },
        { " 4 ", 4, 4 }, { "2.5", 2.5, 2.5 }, { "1e2", 100.0, 100.0 }, { "abc", 0, 5 },
        { "", 0, 5 },    { true, 0, 5 },      { nullptr, 0, 5 },       { absent, 0, 5 },
    };
    for (const auto &c : cases) {
        Json row = rowWith("quantity", c.value);
        if (c.value)
            row["min_stock"] = *c.value;
        const ProductEntity product = ProductEntity::fromMap(row);
        SCOPED_TRACE(row.dump());
        EXPECT_EQ(product.quantity, c.quantity);
        EXPECT_EQ(product.quantity.isInteger(), c.quantity.isInteger());
        EXPECT_EQ(product.minStock, c.minStock);
        EXPECT_EQ(product.minStock.isInteger(), c.minStock.isInteger());
        EXPECT_EQ(product.toMap()["quantity"].is_number_integer(), c.quantity.isInteger());
    }
}

TEST(LegacyRowReading, TaxRateIsNoneUnlessItReadsAsAnInteger)
{
    const struct
    {
        std::optional<Json> value;
        std::optional<int> vat;
    } cases[] = {
        { 18, 18 },
        { 0, 0 },
        { 18.9, 18 },
        { "8", 8 },
        { "8.0", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { true, std::nullopt },
        { nullptr, std::nullopt },
        { absent, std::nullopt },
    };
    for (const auto &c : cases) {
        const Json row = rowWith("vat", c.value);
        EXPECT_EQ(ProductEntity::fromMap(row).vat, c.vat) << row.dump();
    }
}

TEST(LegacyRowReading, TextColumnsTakeTheTextFormOfAnyValue)
{
    const struct
    {
        std::optional<Json> value;
        const char *text; // brand, default ""
        const char *saleStatus; // status, default "completed"
    } cases[] = {
        { "Ülker", "Ülker", "Ülker" },
        { "", "", "" }, // an empty text is a value, not a missing one
        { 5551234567, "5551234567", "5551234567" },
        { 2.5, "2.5", "2.5" },
        { 10.0, "10.0", "10.0" },
        { false, "false", "false" },
        { nullptr, "", "completed" },
        { absent, "", "completed" },
    };
    for (const auto &c : cases) {
        Json row = rowWith("brand", c.value);
        if (c.value)
            row["status"] = *c.value;
        SCOPED_TRACE(row.dump());
        EXPECT_EQ(ProductEntity::fromMap(row).brand, QString::fromUtf8(c.text));
        EXPECT_EQ(SaleEntity::fromMap(row).status, QString::fromUtf8(c.saleStatus));
    }
    // Optional texts stay none only for absent and null.
    EXPECT_EQ(SaleEntity::fromMap(rowWith("created_by", nullptr)).createdBy, std::nullopt);
    EXPECT_EQ(SaleEntity::fromMap(rowWith("created_by", 42)).createdBy, QStringLiteral("42"));
    EXPECT_EQ(SaleEntity::fromMap(rowWith("created_by", "")).createdBy, QString());
}

TEST(LegacyRowReading, ARowThatIsNoObjectReadsAsAllDefaults)
{
    const SaleEntity sale = SaleEntity::fromMap(Json::array({ 1, 2 }));
    EXPECT_EQ(sale.id, QString());
    EXPECT_EQ(sale.paymentMethod, QStringLiteral("cash"));
    EXPECT_TRUE(sale.createdAt.isValid());
}

} // namespace
} // namespace korvane
