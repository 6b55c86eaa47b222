/*
 * Checks how a sale is written to a row and read back, with one sample record behind the tests.
 * The real amounts are the source of truth: toMap works out the minor-unit columns from them each
 * time, and fromMap does not read those columns. Items stay outside the row, and the form of the
 * creation time depends on whether it is local or UTC.
 */
#include "domain/models/sale_entity.h"

#include "entity_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::keysOf;

// Holds one item so that its loss in a round trip can be seen, and a local creation time with 40
// milliseconds to show the zero padding.
SaleEntity sampleSale()
{
    return SaleEntity {
        .id = QStringLiteral("sale-1"),
        .customerId = QStringLiteral("cust-1"),
        // × 100 these are 100.4999…, 1998.9999… and -12.5 as reals.
        .totalAmount = 1.005,
        .paidAmount = 19.99,
        .discountAmount = -0.125,
        .paymentMethod = QStringLiteral("credit"),
        .status = QStringLiteral("partial"),
        .createdAt = QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40)),
        .items = { Json { { "product_id", "869" } } },
        .idempotencyKey = QStringLiteral("key-1"),
        .isSynced = 1,
        .createdBy = std::nullopt,
    };
}

TEST(SaleEntity, ToMapWritesTheColumnsInOrderWithKurusDerivedFromLira)
{
    const Json map = sampleSale().toMap();
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string> { "id",
                                          "customer_id",
                                          "total_amount",
                                          "total_amount_minor",
                                          "paid_amount",
                                          "paid_amount_minor",
                                          "discount_amount",
                                          "discount_amount_minor",
                                          "payment_method",
                                          "status",
                                          "created_at",
                                          "idempotency_key",
                                          "is_synced",
                                          "created_by" }));
    // Rounding works on the real product: 100.4999… gives 100, not the 101 that decimal 1.005
    // suggests. 1998.9999… gives 1999, and the exact half -12.5 goes away from zero to -13.
    EXPECT_EQ(map["total_amount_minor"], 100);
    EXPECT_EQ(map["paid_amount_minor"], 1999);
    EXPECT_EQ(map["discount_amount_minor"], -13);
    EXPECT_TRUE(map["total_amount_minor"].is_number_integer());
    // Local time carries no zone suffix, and milliseconds take three digits.
    EXPECT_EQ(map["created_at"], "2026-12-15T05:26:48.040");
    EXPECT_TRUE(map["created_by"].is_null());
    EXPECT_EQ(map["is_synced"], 1);
}

TEST(SaleEntity, RowRoundTripsExceptItemsWhichAreNoColumn)
{
    const SaleEntity sale = sampleSale();
    // The Json goes straight from toMap to fromMap with no text in between, so the reals can be
    // compared exactly.
    const SaleEntity back = SaleEntity::fromMap(sale.toMap());
    EXPECT_EQ(back.id, sale.id);
    EXPECT_EQ(back.customerId, sale.customerId);
    EXPECT_EQ(back.totalAmount, sale.totalAmount);
    EXPECT_EQ(back.paidAmount, sale.paidAmount);
    EXPECT_EQ(back.discountAmount, sale.discountAmount);
    EXPECT_EQ(back.paymentMethod, sale.paymentMethod);
    EXPECT_EQ(back.status, sale.status);
    EXPECT_EQ(back.createdAt, sale.createdAt);
    // QDateTime's == compares moments, so a UTC time for the same instant would pass the line
    // above.
    EXPECT_EQ(back.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back.idempotencyKey, sale.idempotencyKey);
    EXPECT_EQ(back.isSynced, sale.isSynced);
    EXPECT_EQ(back.createdBy, sale.createdBy);
    EXPECT_TRUE(back.items.isEmpty());
    // Read from a row, the kuruş columns are ignored: the lira amount is what counts.
    Json row = sale.toMap();
    // Contradicts the stored total of 1.005 on purpose. Writing the record again gives 100, worked
    // out from that total.
    row["total_amount_minor"] = 999999;
    EXPECT_EQ(SaleEntity::fromMap(row).toMap()["total_amount_minor"], 100);
}

TEST(SaleEntity, AUtcTimeIsWrittenWithZ)
{
    SaleEntity sale = sampleSale();
    // The time spec alone decides the suffix. Zero milliseconds are still written, as .000.
    sale.createdAt = QDateTime(QDate(2026, 12, 15), QTime(2, 26, 48), Qt::UTC);
    EXPECT_EQ(sale.toMap()["created_at"], "2026-12-15T02:26:48.000Z");
}

} // namespace
} // namespace korvane
