/*
 * Checks how a product record turns into a stored row and back. fromMap fills the gaps of a sparse
 * row, toMap writes a fixed column order with minor-unit prices worked out from the real ones, and
 * copyWith builds a changed copy. Products are equal when their ids are, so the tests compare
 * whole rows from toMap wherever other fields matter. Each test builds its own records, so none
 * depends on another having run.
 */
#include "domain/models/product_entity.h"

#include "entity_test_support.h"
#include "support/test_support.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

namespace korvane {
namespace {

using test::keysOf;

// Unit, category, sale type and minimum weight differ from what fromMap fills in for a missing
// column, so losing one of them in a round trip would change the row.
ProductEntity sampleProduct()
{
    return ProductEntity {
        .id = QStringLiteral("8690000000017"),
        .name = QStringLiteral("Fındık İçi"),
        .description = QStringLiteral("Giresun"),
        .price = 19.99,
        .purchasePrice = 1.005,
        .quantity = 2.5,
        .minStock = 1,
        .brand = QStringLiteral("Özkaya"),
        .unit = QStringLiteral("kg"),
        .shelfCode = QStringLiteral("A-3"),
        .category = QStringLiteral("Kuruyemiş"),
        .vat = 1,
        .imageUrl = QStringLiteral("device-image://ab.jpg"),
        .saleType = QStringLiteral("weighed"),
        .minimumWeightGrams = 50,
        .origin = QStringLiteral("TÜRKİYE"),
    };
}

TEST(ProductEntity, ARowWithOnlyAnIdGetsTheCatalogueDefaults)
{
    const ProductEntity p = ProductEntity::fromMap(Json { { "id", "869" } });
    EXPECT_EQ(p.id, QStringLiteral("869"));
    EXPECT_EQ(p.name, QString());
    EXPECT_EQ(p.price, 0.0);
    EXPECT_EQ(p.purchasePrice, 0.0);
    EXPECT_EQ(p.quantity, 0);
    // Checked apart from the value, so that a missing quantity is a whole 0 and not a real 0.0.
    EXPECT_TRUE(p.quantity.isInteger());
    EXPECT_EQ(p.minStock, 5);
    EXPECT_EQ(p.unit, QStringLiteral("adet"));
    EXPECT_EQ(p.category, QStringLiteral("Genel"));
    EXPECT_EQ(p.saleType, QStringLiteral("piece"));
    EXPECT_FALSE(p.isWeighed());
    EXPECT_EQ(p.minimumWeightGrams, 20);
    EXPECT_EQ(p.origin, QStringLiteral("TÜRKİYE"));
    // No default is made up for these two: a missing vat stays distinct from a rate of 0.
    EXPECT_EQ(p.vat, std::nullopt);
    EXPECT_EQ(p.imageUrl, std::nullopt);
}

TEST(ProductEntity, OlderRowsImagePathStandsInForTheImageUrl)
{
    // Null and missing both mean no url and let image_path step in. The expected QString() equals
    // any empty string in Qt, so that case tells a filled optional from std::nullopt.
    const struct
    {
        Json row;
        std::optional<QString> imageUrl;
    } cases[] = {
        { Json { { "id", "1" }, { "image_path", "/img/a.png" } }, QStringLiteral("/img/a.png") },
        { Json { { "id", "1" }, { "image_url", nullptr }, { "image_path", "/img/a.png" } },
          QStringLiteral("/img/a.png") },
        { Json { { "id", "1" },
                 { "image_url", "device-image://b.jpg" },
                 { "image_path", "/img/a.png" } },
          QStringLiteral("device-image://b.jpg") },
        // An empty url is a value and wins.
        { Json { { "id", "1" }, { "image_url", "" }, { "image_path", "/img/a.png" } }, QString() },
        { Json { { "id", "1" }, { "image_url", nullptr }, { "image_path", nullptr } },
          std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProductEntity::fromMap(c.row).imageUrl, c.imageUrl) << c.row.dump();
}

TEST(ProductEntity, ToMapWritesTheColumnsInOrderAndRoundTrips)
{
    const ProductEntity p = sampleProduct();
    const Json map = p.toMap();
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string> { "id",
                                          "name",
                                          "description",
                                          "price",
                                          "price_minor",
                                          "purchase_price",
                                          "purchase_price_minor",
                                          "quantity",
                                          "min_stock",
                                          "brand",
                                          "unit",
                                          "shelf_code",
                                          "category",
                                          "vat",
                                          "image_url",
                                          "sale_type",
                                          "minimum_weight_grams",
                                          "origin" }));
    // 19.99 × 100 falls just below 1999 as a real, so cutting off the fraction would give 1998.
    // 1.005 × 100 falls just below 100.5 and rounds down to 100.
    EXPECT_EQ(map["price_minor"], 1999);
    EXPECT_EQ(map["purchase_price_minor"], 100);
    EXPECT_EQ(p.priceCents(), 1999);
    // The number kind survives writing: 2.5 stays real and 1 stays an integer.
    EXPECT_TRUE(map["quantity"].is_number_float());
    EXPECT_TRUE(map["min_stock"].is_number_integer());

    const ProductEntity back = ProductEntity::fromMap(map);
    // Rows are compared because == on the products would pass on the id alone.
    EXPECT_EQ(back.toMap(), map);
    EXPECT_TRUE(back.isWeighed());

    // Unset optionals become null columns and read back as unset. The row has no image_path, so
    // the null image_url finds nothing to fall back on.
    ProductEntity bare = p;
    bare.vat.reset();
    bare.imageUrl.reset();
    EXPECT_TRUE(bare.toMap()["vat"].is_null());
    EXPECT_TRUE(bare.toMap()["image_url"].is_null());
    EXPECT_EQ(ProductEntity::fromMap(bare.toMap()).toMap(), bare.toMap());
}

TEST(ProductEntity, CopyWithReplacesOnlyTheGivenFields)
{
    const ProductEntity p = sampleProduct();
    const ProductEntity priced = p.copyWith({ .price = 9.9 });
    EXPECT_EQ(priced.price, 9.9);
    // The expected row is the original with both price columns changed: a new price must carry its
    // minor-unit column along, here 9.9 to 990.
    Json expected = p.toMap();
    expected["price"] = 9.9;
    expected["price_minor"] = 990;
    EXPECT_EQ(priced.toMap(), expected);

    const ProductEntity moved = p.copyWith(
            { .id = QStringLiteral("869X"), .category = QStringLiteral("Genel"), .vat = 20 });
    EXPECT_EQ(moved.id, QStringLiteral("869X"));
    EXPECT_EQ(moved.category, QStringLiteral("Genel"));
    EXPECT_EQ(moved.vat, 20);
    EXPECT_EQ(moved.price, p.price);
    EXPECT_EQ(moved.name, p.name);
}

TEST(ProductEntity, IdentityIsTheIdAloneForEqualityAndHashing)
{
    const ProductEntity p = sampleProduct();
    const ProductEntity repriced = p.copyWith({ .price = 1.0, .category = QStringLiteral("X") });
    const ProductEntity other = p.copyWith({ .id = QStringLiteral("other") });
    EXPECT_TRUE(p == repriced);
    EXPECT_FALSE(p == other);

    // Equal products must also hash alike, or p and repriced would both be kept. QSet and
    // std::unordered_set find their hash function in different ways, so both are tried.
    const QSet<ProductEntity> qset { p, repriced, other };
    EXPECT_EQ(qset.size(), 2);
    const std::unordered_set<ProductEntity> stdset { p, repriced, other };
    EXPECT_EQ(stdset.size(), 2u);
}

} // namespace
} // namespace korvane
