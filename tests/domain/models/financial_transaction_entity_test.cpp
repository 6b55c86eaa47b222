#include "domain/models/financial_transaction_entity.h"

#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(FinancialTransactionEntity, TimeComesFromTheFirstPresentOfThreeColumns)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    ScopedClock clock(std::make_shared<ManualClock>(now));
    const QDateTime a(QDate(2024, 1, 1), QTime(9, 0));
    const QDateTime b(QDate(2024, 2, 2), QTime(9, 0));
    const QDateTime c(QDate(2024, 3, 3), QTime(9, 0));
    const struct
    {
        Json row;
        QDateTime expected;
    } cases[] = {
        { Json { { "created_at", "2024-01-01T09:00" }, { "date", "2024-02-02T09:00" } }, a },
        { Json { { "created_at", nullptr },
                 { "date", "2024-02-02T09:00" },
                 { "occurred_at", "x" } },
          b },
        { Json { { "occurred_at", "2024-03-03T09:00" } }, c },
        { Json { { "occurred_at", c.toMSecsSinceEpoch() } }, c },
        // The first present value decides even when it does not read.
        { Json { { "created_at", "garbage" }, { "date", "2024-02-02T09:00" } }, now },
        { Json::object(), now },
    };
    for (const auto &t : cases)
        EXPECT_EQ(FinancialTransactionEntity::fromMap(t.row).createdAt, t.expected) << t.row.dump();
}

TEST(FinancialTransactionEntity, MetadataIsAnObjectOrJsonTextOfOne)
{
    const struct
    {
        Json value;
        std::optional<Json> expected;
    } cases[] = {
        { Json { { "source", "customer_screen" }, { "notes", "elden" } },
          Json { { "source", "customer_screen" }, { "notes", "elden" } } },
        { R"({"b":2,"a":1})", Json { { "b", 2 }, { "a", 1 } } },
        { "  {}  ", Json::object() },
        { "[1,2]", std::nullopt },
        { "not json", std::nullopt },
        { "{\"a\":", std::nullopt },
        { "   ", std::nullopt },
        { "", std::nullopt },
        { 42, std::nullopt },
        { Json::array({ 1 }), std::nullopt },
        { nullptr, std::nullopt },
    };
    for (const auto &c : cases) {
        const auto metadata
                = FinancialTransactionEntity::fromMap(Json { { "metadata", c.value } }).metadata;
        EXPECT_EQ(metadata, c.expected) << c.value.dump();
        // Key order of the stored object survives.
        if (metadata && c.expected) {
            EXPECT_EQ(metadata->dump(), c.expected->dump());
        }
    }
}

TEST(FinancialTransactionEntity, ReadsTheLedgerColumnsTolerantly)
{
    const auto entry = FinancialTransactionEntity::fromMap(Json { { "id", "trans-coll-1" },
                                                                  { "customer_id", "cust-1" },
                                                                  { "amount", "150" },
                                                                  { "paid_amount", 150 },
                                                                  { "debt_amount", nullptr },
                                                                  { "reference_id", "sale-9" },
                                                                  { "logical_clock", "7" },
                                                                  { "device_id", nullptr },
                                                                  { "payment_method", "cash" } });
    EXPECT_EQ(entry.type, QStringLiteral("payment"));
    EXPECT_EQ(entry.amount, 150.0);
    EXPECT_EQ(entry.paidAmount, 150.0);
    EXPECT_EQ(entry.debtAmount, 0.0);
    EXPECT_EQ(entry.referenceId, QStringLiteral("sale-9"));
    EXPECT_EQ(entry.logicalClock, 7);
    EXPECT_EQ(entry.deviceId, std::nullopt);
    EXPECT_EQ(entry.paymentMethod, QStringLiteral("cash"));
    EXPECT_EQ(entry.metadata, std::nullopt);
}

} // namespace
} // namespace korvane
