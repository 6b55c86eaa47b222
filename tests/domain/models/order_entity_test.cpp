#include "domain/models/order_entity.h"

#include "config/id_shortener.h"

#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

OrderEntity withLines(QList<Json> lines, double discount = 0.0)
{
    OrderEntity order = OrderEntity::fromMap(Json { { "id", "order-1" } });
    order.items = std::move(lines);
    order.discountAmount = discount;
    return order;
}

TEST(OrderEntity, ReadsTheCustomerFromCurrentOrOlderColumnNames)
{
    const struct
    {
        Json row;
        std::optional<QString> name;
        std::optional<QString> phone;
    } cases[] = {
        { Json { { "customer_name", "Ayşe" }, { "customer_phone", "0532" } },
          QStringLiteral("Ayşe"),
          QStringLiteral("0532") },
        { Json { { "customerName", "Ayşe" }, { "customerPhone", "0532" } },
          QStringLiteral("Ayşe"),
          QStringLiteral("0532") },
        { Json { { "customer_name", nullptr },
                 { "customerName", "Eski" },
                 { "customer_phone", "0555" },
                 { "customerPhone", "0111" } },
          QStringLiteral("Eski"),
          QStringLiteral("0555") },
        { Json { { "customer_name", "" }, { "customerName", "Eski" } }, QString(), std::nullopt },
        { Json::object(), std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        const OrderEntity order = OrderEntity::fromMap(c.row);
        EXPECT_EQ(order.customerName, c.name) << c.row.dump();
        EXPECT_EQ(order.customerPhone, c.phone) << c.row.dump();
    }
}

TEST(OrderEntity, FromMapDefaultsAndDates)
{
    const OrderEntity order
            = OrderEntity::fromMap(Json { { "id", "o-1" },
                                          { "created_at", "2026-03-01T10:00:00.000" },
                                          { "expected_delivery_date", "2026-03-05" },
                                          { "actual_delivery_date", "garbage" },
                                          { "discount_amount", "2.5" } });
    EXPECT_EQ(order.status, QStringLiteral("created"));
    EXPECT_EQ(order.createdAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    EXPECT_EQ(order.expectedDeliveryDate, QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(order.actualDeliveryDate, std::nullopt);
    EXPECT_EQ(order.discountAmount, 2.5);
    EXPECT_TRUE(order.items.isEmpty());
}

TEST(OrderEntity, TotalsAreQuantityTimesUnitPriceLessDiscountNeverNegative)
{
    const struct
    {
        const char *name;
        QList<Json> lines;
        double discount;
        double subtotal;
        double total;
    } cases[] = {
        { "no_lines", {}, 0.0, 0.0, 0.0 },
        { "quantity_null_counts_one",
          { Json { { "quantity", nullptr }, { "price", 12.5 } } },
          0.0,
          12.5,
          12.5 },
        { "quantity_absent_counts_one", { Json { { "unit_price", 4 } } }, 0.0, 4.0, 4.0 },
        { "unit_price_wins_over_price",
          { Json { { "quantity", 2 }, { "unit_price", 3.5 }, { "price", 99 } } },
          0.0,
          7.0,
          7.0 },
        { "null_unit_price_uses_price",
          { Json { { "quantity", 1.5 }, { "unit_price", nullptr }, { "price", 4 } } },
          0.0,
          6.0,
          6.0 },
        { "no_price_counts_zero", { Json { { "quantity", 3 } } }, 0.0, 0.0, 0.0 },
        { "several_lines_with_discount",
          { Json { { "quantity", 2 }, { "unit_price", 10.0 } },
            Json { { "quantity", 0.5 }, { "price", 8.0 } } },
          5.0,
          24.0,
          19.0 },
        { "discount_above_subtotal",
          { Json { { "quantity", 1 }, { "price", 10.0 } } },
          15.0,
          10.0,
          0.0 },
        { "discount_equal_to_subtotal",
          { Json { { "quantity", 1 }, { "price", 10.0 } } },
          10.0,
          10.0,
          0.0 },
    };
    for (const auto &c : cases) {
        const OrderEntity order = withLines(c.lines, c.discount);
        EXPECT_DOUBLE_EQ(order.subtotalAmount(), c.subtotal) << c.name;
        EXPECT_DOUBLE_EQ(order.totalAmount(), c.total) << c.name;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(withLines({ Json { { "quantity", 1 }, { "price", 10.0 } } }, nan).totalAmount(), 0.0);
}

TEST(OrderEntity, ALineValueThatIsNoNumberIsRefused)
{
    for (const Json &line : { Json { { "quantity", "2" }, { "price", 1.0 } },
                              Json { { "quantity", 2 }, { "unit_price", "1.0" } },
                              Json { { "quantity", 2 }, { "price", true } } }) {
        EXPECT_THROW(withLines({ line }).subtotalAmount(), ArgumentError) << line.dump();
        EXPECT_THROW(withLines({ line }).totalAmount(), ArgumentError) << line.dump();
    }
}

TEST(OrderEntity, OverdueOnlyWhilePastTheExpectedDateAndStillOpen)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    ScopedClock clock(std::make_shared<ManualClock>(now));
    const struct
    {
        std::optional<QDateTime> expected;
        const char *status;
        bool overdue;
    } cases[] = {
        { now.addDays(-1), "created", true },
        { now.addDays(-1), "ready", true },
        { now.addMSecs(-1), "preparing", true },
        { now, "created", false },
        { now.addDays(1), "created", false },
        { now.addDays(-1), "delivered", false },
        // A cancelled order will not be delivered at all, so it is not late; a delivered one
        // in any of its stored words is not late either.
        { now.addDays(-1), "cancelled", false },
        { now.addDays(-1), "completed", false },
        { now.addDays(-1), "Teslim", false },
        { now.addDays(-1), "İptal", false },
        { std::nullopt, "created", false },
    };
    for (const auto &c : cases) {
        OrderEntity order = withLines({});
        order.expectedDeliveryDate = c.expected;
        order.status = QString::fromUtf8(c.status);
        EXPECT_EQ(order.isOverdue(), c.overdue)
                << c.status << " " << (c.expected ? c.expected->toString(Qt::ISODate) : QString());
    }
}

TEST(OrderEntity, CopyWithReplacesStatusAndOptionallyNotes)
{
    OrderEntity order = withLines({ Json { { "quantity", 1 }, { "price", 3.0 } } });
    order.notes = QStringLiteral("kapıda ödeme");
    const OrderEntity ready = order.copyWith(QStringLiteral("ready"));
    EXPECT_EQ(ready.status, QStringLiteral("ready"));
    EXPECT_EQ(ready.notes, order.notes);
    EXPECT_EQ(ready.items, order.items);
    EXPECT_EQ(ready.id, order.id);
    const OrderEntity noted = order.copyWith(QStringLiteral("delivered"), QStringLiteral("teslim"));
    EXPECT_EQ(noted.notes, QStringLiteral("teslim"));
}

TEST(OrderEntity, DisplayNumberCutsTheDeviceSuffixOrFallsBackToTheShortId)
{
    const struct
    {
        const char *orderNumber;
        const char *expected;
    } cases[] = {
        { "SP-000042", "SP-000042" },
        { "SP-000042-ord-abc", "SP-000042" },
        { "-ord-abc", "-ord-abc" },
    };
    for (const auto &c : cases) {
        OrderEntity order = OrderEntity::fromMap(Json { { "id", "order-1" } });
        order.orderNumber = QString::fromLatin1(c.orderNumber);
        EXPECT_EQ(order.displayNumber(), QString::fromLatin1(c.expected)) << c.orderNumber;
    }
    OrderEntity unnamed = OrderEntity::fromMap(Json { { "id", "order-1" } });
    unnamed.orderNumber.clear();
    EXPECT_EQ(unnamed.displayNumber(), IdShortener::toShortId(QStringLiteral("order-1")));
}

} // namespace
} // namespace korvane
