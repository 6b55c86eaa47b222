#include "infrastructure/orders_store/orders_store_fixture.h"

#include "domain/events/order_ready_event.h"
#include "domain/utils/order_status.h"
#include "infrastructure/repositories/end_of_day_repository.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::IsEmpty;

const QString kRefusedTransition = QStringLiteral("Geçersiz sipariş durumu geçişi.");
const QString kDeliveredIsFinal
        = QStringLiteral("Teslim edilmiş siparişin durumu değiştirilemez; iade işlemi kullanılmalıdır.");
const QString kDeliveredNotCancelled
        = QStringLiteral("Teslim edilmiş sipariş iptal edilemez; satış iadesi kullanılmalıdır.");

class OrderStatusTest : public OrdersStoreTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"));
    }

    // An order of 2 × p1 at 10 stored with `status`, its stock not reserved.
    void storeOrder(const QString &id, const QString &status)
    {
        Json row = Json::object();
        row["id"] = id;
        row["order_number"] = QString(QStringLiteral("SP-") + id);
        row["customer_id"] = "c1";
        row["status"] = status;
        row["created_at"] = "2026-12-01T10:00:00.000";
        row["updated_at"] = "2026-12-01T10:00:00.000";
        gateway.insert(QStringLiteral("orders"), row);
        Json line = orderLine("p1", 2, 10, "Fındık");
        line["id"] = QString(id + QStringLiteral("-1"));
        line["order_id"] = id;
        line["created_at"] = "2026-12-01T10:00:00.000";
        gateway.insert(QStringLiteral("order_items"), line);
    }

    void addLedgerRow(const QString &orderId, const char *type, double amount, double paid)
    {
        static int next = 0;
        FinancialTransactionEntity row;
        row.id = QStringLiteral("t-") + QString::number(++next);
        row.type = QString::fromLatin1(type);
        row.customerId = QStringLiteral("c1");
        row.amount = amount;
        row.paidAmount = paid;
        row.debtAmount = amount - paid;
        row.createdAt = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
        row.referenceId = orderId;
        transactions->create(row);
    }
};

TEST(OrderStatusKinds, ClassSynonymsAndLetterCase)
{
    const struct
    {
        const char *status;
        OrderStatusKind kind;
    } cases[] = {
        { "created", OrderStatusKind::created },     { "CREATED", OrderStatusKind::created },
        { "preparing", OrderStatusKind::preparing }, { "Hazırlanıyor", OrderStatusKind::preparing },
        { "ready", OrderStatusKind::ready },         { "HAZIR", OrderStatusKind::ready },
        { "shipped", OrderStatusKind::shipped },     { "delivered", OrderStatusKind::delivered },
        { "Delivered", OrderStatusKind::delivered }, { "completed", OrderStatusKind::delivered },
        { "teslim", OrderStatusKind::delivered },    { "Teslim Edildi", OrderStatusKind::delivered },
        { "cancelled", OrderStatusKind::cancelled }, { "canceled", OrderStatusKind::cancelled },
        { "İPTAL", OrderStatusKind::cancelled },     { " iptal ", OrderStatusKind::cancelled },
        { "", OrderStatusKind::other },              { "archived", OrderStatusKind::other },
        // The folded keys the SQL compares by mean what their words mean.
        { "hazir", OrderStatusKind::ready },         { "İptal", OrderStatusKind::cancelled },
        { "tamamlandi", OrderStatusKind::delivered }, { "TAMAMLANDI", OrderStatusKind::delivered },
    };
    for (const auto &c : cases)
        EXPECT_EQ(orderStatusKind(QString::fromUtf8(c.status)), c.kind) << c.status;
}

// Every change through the order commands: what is stored afterwards, what the customer is told,
// what the audit holds and whether the stock came back. Cancelled is final and a delivered order
// changes only through its return, whatever word the row uses for either.
TEST_F(OrderStatusTest, TransitionsWriteOrRefuse)
{
    const struct
    {
        const char *from;
        const char *to;
        const char *stored;
        QString refusal; // empty: accepted
        QStringList events;
        double stock;
    } cases[] = {
        { "created", "preparing", "preparing", {}, { "orderPreparing" }, 100 },
        { "created", "ready", "ready", {}, { "orderReady" }, 100 },
        { "preparing", "shipped", "shipped", {}, { "orderShipped" }, 100 },
        { "ready", "delivered", "delivered", {}, { "orderDelivered" }, 100 },
        { "shipped", "created", "created", {}, {}, 100 },
        { "created", "created", "created", {}, {}, 100 },
        { "ready", "cancelled", "cancelled", {}, { "orderCancelled" }, 102 },
        { "delivered", "ready", "delivered", kDeliveredIsFinal, {}, 100 },
        { "completed", "preparing", "completed", kDeliveredIsFinal, {}, 100 },
        { "delivered", "cancelled", "delivered", kDeliveredNotCancelled, {}, 100 },
        { "teslim", "cancelled", "teslim", kDeliveredNotCancelled, {}, 100 },
        { "Delivered", "delivered", "Delivered", {}, {}, 100 },
        { "cancelled", "created", "cancelled", kRefusedTransition, {}, 100 },
        { "cancelled", "ready", "cancelled", kRefusedTransition, {}, 100 },
        { "cancelled", "cancelled", "cancelled", {}, {}, 100 },
        { "iptal", "cancelled", "iptal", {}, {}, 100 },
        { "canceled", "preparing", "canceled", kRefusedTransition, {}, 100 },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const QString id = QStringLiteral("o") + QString::number(++n);
        storeOrder(id, QString::fromUtf8(c.from));
        setStock(QStringLiteral("p1"), 100);
        const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
        const int syncsBefore = syncRequests;
        const QString to = QString::fromLatin1(c.to);
        bool changed = false;
        try {
            changed = commands.updateStatus(id, to);
            EXPECT_TRUE(c.refusal.isEmpty()) << "accepted";
        } catch (const AppError &error) {
            EXPECT_EQ(error.message(), c.refusal);
        }
        processEvents();

        EXPECT_EQ(storedStatus(id), QString::fromUtf8(c.stored));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(stock(QStringLiteral("p1")), c.stock);
        const bool written = QString::fromUtf8(c.stored) != QString::fromUtf8(c.from);
        EXPECT_EQ(changed, written);
        EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")) > outboxBefore, written);
        EXPECT_EQ(syncRequests > syncsBefore, written);
        EXPECT_EQ(auditEntries(id),
                  written ? QStringList { QStringLiteral("order_status_updated: ") + to }
                          : QStringList {});
        events.clear();
    }
}

TEST_F(OrderStatusTest, DeliveryStampsTheDeliveryDateOnly)
{
    storeOrder(QStringLiteral("o1"), QStringLiteral("created"));
    EXPECT_TRUE(orders->updateStatus(QStringLiteral("o1"), QStringLiteral("ready")));
    Json row = gateway.rawQuery(QStringLiteral("SELECT * FROM orders WHERE id = 'o1'")).at(0);
    EXPECT_TRUE(row["actual_delivery_date"].is_null());
    EXPECT_TRUE(orders->updateStatus(QStringLiteral("o1"), QStringLiteral("delivered")));
    row = gateway.rawQuery(QStringLiteral("SELECT * FROM orders WHERE id = 'o1'")).at(0);
    EXPECT_EQ(row["actual_delivery_date"], row["updated_at"]);
    EXPECT_EQ(outboxPayload(QStringLiteral("o1"))["status"], "delivered");
    EXPECT_EQ(outboxPayload(QStringLiteral("o1"))["items"].size(), 1u);

    // A soft-deleted order still takes its change; an unknown one fails.
    storeOrder(QStringLiteral("gone"), QStringLiteral("created"));
    orders->delete_(QStringLiteral("gone"));
    EXPECT_TRUE(orders->updateStatus(QStringLiteral("gone"), QStringLiteral("ready")));
    EXPECT_THROW(orders->updateStatus(QStringLiteral("nope"), QStringLiteral("ready")), StateError);
    try {
        commands.updateStatus(QStringLiteral("nope"), QStringLiteral("ready"));
        ADD_FAILURE() << "an unknown order must fail";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Sipariş bulunamadı: nope"));
    }
}

// A walk-in has no account to credit: the cash it paid is handed back from the drawer, and the
// ledger says so, so the day's drawer count no longer expects it.
TEST_F(OrderStatusTest, AWalkInOrdersCancellationPaysBackItsCashOnTheRecord)
{
    EndOfDayRepository day(gateway);
    const auto expectedCash = [&] {
        return awaitTask(day.getReport(Clock::instance().now())).cashFlow.expectedCash();
    };
    const double drawerBefore = expectedCash();
    commands.addOrder(newOrder(QStringLiteral("w1"), QString(), { orderLine("p1", 3, 10) }),
                      OrderCommandService::Payment { QStringLiteral("cash"), 30 });
    commands.addOrder(newOrder(QStringLiteral("w2"), QString(), { orderLine("p1", 1, 10) }),
                      std::nullopt);
    ASSERT_DOUBLE_EQ(expectedCash(), drawerBefore + 30);

    for (const char *id : { "w1", "w2", "w1" })
        commands.updateStatus(QString::fromLatin1(id), QStringLiteral("cancelled"));

    const Rows refunds = ledgerRows(QStringLiteral("type = 'refund'"));
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(json::text(refunds[0], "reference_id"), QStringLiteral("refund-cancel-w1"));
    EXPECT_EQ(json::text(refunds[0], "payment_method"), QStringLiteral("cash"));
    EXPECT_DOUBLE_EQ(refunds[0]["amount"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(refunds[0]["paid_amount"].get<double>(), 30);
    EXPECT_DOUBLE_EQ(expectedCash(), drawerBefore);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 100);
}

TEST_F(OrderStatusTest, PaymentPositionFollowsTheOrdersLedgerRows)
{
    const struct
    {
        const char *name;
        QList<std::tuple<const char *, double, double>> rows; // type, amount, paid
        double paid;
        double debt;
        const char *status;
    } cases[] = {
        { "nothing posted", {}, 0, 100, "Vadeli" },
        { "30 at the order", { { "sale", 100, 30 } }, 30, 70, "Kısmi Ödeme" },
        { "30 and 70 later", { { "sale", 100, 30 }, { "payment", 70, 70 } }, 100, 0, "Ödendi" },
        { "a collection counts", { { "sale", 100, 0 }, { "collection", 99.995, 99.995 } }, 100,
          0, "Ödendi" },
        { "refunds and cancellations do not",
          { { "sale", 100, 40 }, { "refund", 40, 40 }, { "cancellation", 100, 0 } },
          40,
          60,
          "Kısmi Ödeme" },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("pos") + QString::number(++n);
        OrderEntity order = newOrder(id, QStringLiteral("c1"), { orderLine("p1", 10, 10) });
        for (const auto &[type, amount, paid] : c.rows)
            addLedgerRow(id, type, amount, paid);
        const OrderCommandService::PaymentPosition position = commands.paymentPosition(order);
        EXPECT_DOUBLE_EQ(position.netTotal, 100);
        EXPECT_NEAR(position.paidAmount, c.paid, 0.0051);
        EXPECT_NEAR(position.debtAmount, c.debt, 0.0051);
        EXPECT_EQ(position.paymentStatus, QString::fromUtf8(c.status));
    }
}

TEST_F(OrderStatusTest, ReadyEventCarriesTheLedgerPosition)
{
    storeOrder(QStringLiteral("o1"), QStringLiteral("preparing"));
    addLedgerRow(QStringLiteral("o1"), "sale", 20, 5);
    std::optional<OrderReadyEvent> ready;
    const auto id = EventPublisher::instance().subscribe<OrderReadyEvent>(
            [&](const OrderReadyEvent &event) { ready.emplace(event); });
    commands.updateStatus(QStringLiteral("o1"), QStringLiteral("ready"));
    processEvents();
    EventPublisher::instance().unsubscribe<OrderReadyEvent>(id);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->orderNumber(), QStringLiteral("SP-o1"));
    EXPECT_DOUBLE_EQ(ready->totalAmount(), 20);
    EXPECT_DOUBLE_EQ(ready->paidAmount(), 5);
    EXPECT_DOUBLE_EQ(ready->debtAmount(), 15);
    EXPECT_EQ(ready->paymentStatus(), QStringLiteral("Kısmi Ödeme"));
    EXPECT_EQ(ready->itemNames(), QStringList { QStringLiteral("2 x Fındık — 20,00 ₺") });
}

TEST(OrderItemTexts, FormatEachLineForMessages)
{
    const auto line = [](std::initializer_list<std::pair<const char *, Json>> fields) {
        Json map = Json::object();
        for (const auto &[key, value] : fields)
            map[key] = value;
        return map;
    };
    const struct
    {
        Json line;
        const char *text;
    } cases[] = {
        { line({ { "product_name", "  Fındık " }, { "quantity", 2 }, { "unit_price", 6.25 } }),
          "2 x Fındık — 12,50 ₺" },
        { line({ { "name", "Ceviz" }, { "quantity", 1.5 } }), "1.5 x Ceviz" },
        { Json::object(), "1 x Ürün" },
        { line({ { "product_name", "Badem" }, { "quantity", 3 }, { "unit_price", 4 },
                 { "total_price", 0 } }),
          "3 x Badem" },
        { line({ { "product_name", "Kaju" }, { "quantity", 2 }, { "price", 5 } }),
          "2 x Kaju — 10,00 ₺" },
        { line({ { "product_name", "Fıstık" }, { "quantity", 1 }, { "total", 7.5 } }),
          "1 x Fıstık — 7,50 ₺" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrderCommandService::formatOrderItems({ c.line }),
                  QStringList { QString::fromUtf8(c.text) });
}

} // namespace
} // namespace korvane::test
