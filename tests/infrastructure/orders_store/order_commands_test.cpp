#include "infrastructure/orders_store/orders_store_fixture.h"

#include "domain/events/order_created_event.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class OrderCommandsTest : public OrdersStoreTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addCustomer(QStringLiteral("limited"), QStringLiteral("MEHMET"), {}, 10.0);
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
        addProduct(QStringLiteral("p2"), QStringLiteral("Ceviz"));
    }

    OrderEntity take(const QString &id, const QString &customer, const QList<Json> &lines,
                     std::optional<OrderCommandService::Payment> payment = std::nullopt)
    {
        return commands.addOrder(newOrder(id, customer, lines), payment);
    }

    // Everything a new order writes; a refused one must leave all of it as it was.
    QList<qint64> footprint()
    {
        return { count(QStringLiteral("orders")),
                 count(QStringLiteral("order_items")),
                 count(QStringLiteral("financial_transactions")),
                 count(QStringLiteral("sync_outbox_v4")),
                 gateway.rawQuery(QStringLiteral(
                                          "SELECT next_value FROM order_number_sequence"))
                         .at(0)["next_value"]
                         .get<qint64>() };
    }
};

TEST_F(OrderCommandsTest, ANewOrderIsOneWriteAndIsAnnouncedAfterItsCommit)
{
    // The handler reads the database as the message handler will: the order's sale row must be
    // there when the customer is told.
    Rows seenLedger;
    const auto id = EventPublisher::instance().subscribe<OrderCreatedEvent>(
            [&](const OrderCreatedEvent &) {
                seenLedger = ledgerRows(QStringLiteral("reference_id = 'o1'"));
            });
    const OrderEntity stored = take(QStringLiteral("o1"),
                                    QStringLiteral("c1"),
                                    { orderLine("p1", 2, 10, "Fındık"), orderLine("p2", 0.4, 50) },
                                    { { QStringLiteral("cash"), 15.0 } });
    EXPECT_THAT(events, IsEmpty());
    processEvents();
    EventPublisher::instance().unsubscribe<OrderCreatedEvent>(id);

    EXPECT_EQ(stored.orderNumber, QStringLiteral("SP-000001"));
    EXPECT_EQ(stock(QStringLiteral("p1")), 98);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p2")), 99.6);
    EXPECT_EQ(events, QStringList { QStringLiteral("orderCreated") });
    ASSERT_EQ(seenLedger.size(), 1u);
    EXPECT_EQ(seenLedger[0]["type"], "sale");
    EXPECT_DOUBLE_EQ(seenLedger[0]["paid_amount"].get<double>(), 15);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -25); // owed, as the ledger triggers sign it
    EXPECT_THAT(outbox(), testing::Contains(QStringLiteral("order o1 UPSERT")));
    EXPECT_EQ(auditEntries(QStringLiteral("o1")),
              QStringList { QStringLiteral("order_created: Tutar: ₺40.00, Müşteri: AYŞE") });
    EXPECT_EQ(syncRequests, 1);

    take(QStringLiteral("o2"), QString(), { orderLine("p1", 1, 10) },
         { { QStringLiteral("cash"), 10.0 } });
    EXPECT_EQ(auditEntries(QStringLiteral("o2")),
              QStringList { QStringLiteral("order_created: Tutar: ₺10.00, Müşteri: Genel Müşteri") });
}

TEST_F(OrderCommandsTest, ARefusedNewOrderLeavesNothingStored)
{
    setStock(QStringLiteral("p1"), 1);
    const QList<qint64> before = footprint();
    const struct
    {
        const char *name;
        QString customer;
        QList<Json> lines;
        OrderCommandService::Payment payment;
        const char *message;
    } cases[] = {
        { "stock short", QStringLiteral("c1"), { orderLine("p2", 1, 5), orderLine("p1", 2, 5) },
          { QStringLiteral("cash"), 15 }, "Yetersiz stok" },
        { "unknown product", QStringLiteral("c1"), { orderLine("nope", 1, 5) },
          { QStringLiteral("cash"), 5 }, "Ürün bulunamadı: nope" },
        // The payment is refused after the order, its lines and its stock were written.
        { "over the credit limit", QStringLiteral("limited"), { orderLine("p2", 5, 10) },
          { QStringLiteral("debt"), 0 }, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            take(QStringLiteral("o1"), c.customer, c.lines, c.payment);
            ADD_FAILURE() << "accepted";
        } catch (const AppError &error) {
            EXPECT_THAT(error.message().toStdString(), HasSubstr(c.message));
        }
        processEvents();
        EXPECT_EQ(footprint(), before);
        EXPECT_EQ(stock(QStringLiteral("p1")), 1);
        EXPECT_EQ(stock(QStringLiteral("p2")), 100);
        EXPECT_THAT(events, IsEmpty());
        EXPECT_THAT(auditEntries(QStringLiteral("o1")), IsEmpty());
    }
    EXPECT_EQ(syncRequests, 0);
}

TEST_F(OrderCommandsTest, TheMaintenanceLockRefusesBeforeAnythingIsRead)
{
    struct Locked final : IMaintenancePersistenceStorage
    {
        std::optional<CutoffMaintenanceState> loadState() override
        {
            return CutoffMaintenanceState::fromJson(*json::parse(R"({"phase":"locked"})"));
        }
    };
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Locked>());
    lock->initializeFromStorage();
    DatabaseManager::instance().database().setCutoffLock(lock);
    const QList<qint64> before = footprint();
    const QList<std::function<void()>> writes {
        [&] { take(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 1, 10) }); },
        [&] { commands.updateOrder(newOrder(QStringLiteral("o1"), QStringLiteral("c1"), {})); },
        [&] { commands.refundOrder({}, QStringLiteral("o1"), QStringLiteral("x"),
                                   QStringLiteral("cash")); },
    };
    for (const auto &write : writes)
        EXPECT_THROW(write(), CutoffMaintenanceActiveException);
    DatabaseManager::instance().database().setCutoffLock(nullptr);
    EXPECT_EQ(footprint(), before);
}

TEST_F(OrderCommandsTest, CreatedEventTellsThePaymentStatus)
{
    std::vector<std::tuple<QString, double, double>> seen; // status, paid, debt
    const auto id = EventPublisher::instance().subscribe<OrderCreatedEvent>(
            [&](const OrderCreatedEvent &event) {
                seen.emplace_back(event.paymentStatus(), event.paidAmount(), event.debtAmount());
            });
    take(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 10, 10) },
         { { QStringLiteral("debt"), 0 } });
    take(QStringLiteral("o2"), QStringLiteral("c1"), { orderLine("p1", 10, 10) },
         { { QStringLiteral("karma"), 40 } });
    take(QStringLiteral("o3"), QStringLiteral("c1"), { orderLine("p1", 10, 10) },
         { { QStringLiteral("cash"), 99.995 } });
    processEvents();
    EventPublisher::instance().unsubscribe<OrderCreatedEvent>(id);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_tuple(QStringLiteral("Vadeli"), 0.0, 100.0));
    EXPECT_EQ(seen[1], std::make_tuple(QStringLiteral("Kısmi Ödeme"), 40.0, 60.0));
    EXPECT_EQ(std::get<0>(seen[2]), QStringLiteral("Ödendi"));
    EXPECT_EQ(std::get<2>(seen[2]), 0.0);
}

TEST_F(OrderCommandsTest, AnEditMovesTheReservation)
{
    take(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 2, 10) },
         { { QStringLiteral("cash"), 20 } });
    OrderEntity edited = *orders->findById(QStringLiteral("o1"));
    edited.items = { orderLine("p1", 5, 10), orderLine("p2", 1, 10) };
    commands.updateOrder(edited, OrderCommandService::PaymentRevision { 20, 60 });
    EXPECT_EQ(stock(QStringLiteral("p1")), 95);
    EXPECT_EQ(stock(QStringLiteral("p2")), 99);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -40);
    EXPECT_EQ(auditEntries(QStringLiteral("o1")).last(),
              QStringLiteral("order_updated: Durum: created, Müşteri: AYŞE"));

    // An edit the stock cannot cover leaves the stored order and its reservation as they were.
    edited.items = { orderLine("p1", 500, 10) };
    EXPECT_ANY_THROW(commands.updateOrder(edited));
    EXPECT_EQ(stock(QStringLiteral("p1")), 95);
    EXPECT_EQ(orders->findById(QStringLiteral("o1"))->items.size(), 2);

    const struct
    {
        const char *status;
        const char *message;
    } closed[] = {
        { "cancelled", "İptal edilmiş sipariş düzenlenemez." },
        { "iptal", "İptal edilmiş sipariş düzenlenemez." },
        { "delivered", "Teslim edilmiş sipariş düzenlenemez; iade işlemi kullanılmalıdır." },
    };
    for (const auto &c : closed) {
        SCOPED_TRACE(c.status);
        gateway.rawUpdate(QStringLiteral("UPDATE orders SET status = ? WHERE id = 'o1'"),
                          { QString::fromLatin1(c.status) });
        edited.items = { orderLine("p1", 1, 10) };
        try {
            commands.updateOrder(edited);
            ADD_FAILURE() << "accepted";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(stock(QStringLiteral("p1")), 95);
    }
}

TEST(OrderCommandTexts, StockLinesOfOrderLines)
{
    Json noProduct = Json::object();
    noProduct["quantity"] = 3;
    Json legacy = Json::object();
    legacy["productId"] = "p3";
    legacy["quantity"] = 1;
    legacy["price"] = 7.5;
    const QList<SaleItemInput> items = OrderCommandService::inventoryItems(
            { orderLine("p1", 0.4, 10), orderLine("p2", 2.6, 10),
              noProduct, orderLine("p4", 0, 10), legacy });
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].quantity, 1);
    EXPECT_DOUBLE_EQ(items[0].saleQuantity, 0.4);
    EXPECT_EQ(items[1].quantity, 3);
    EXPECT_EQ(items[2].productId, QStringLiteral("p3"));
    EXPECT_DOUBLE_EQ(items[2].unitPrice, 7.5);
}

TEST(OrderCommandTexts, LabelPaymentStatus)
{
    const Json karmaDebt = Json { { "cash_applied", 30.0 }, { "card", 0.0 }, { "debt", 12.5 } };
    const struct
    {
        const char *method;
        std::optional<Json> breakdown;
        double paid;
        double total;
        const char *text;
    } cases[] = {
        { "karma", karmaDebt, 30, 42.5, "Kısmi Ödeme (Borç: ₺12.50)" },
        { "karma", karmaDebt, 0, 42.5, "Vadeli" },
        { "karma", Json { { "debt", 0.005 } }, 42.5, 42.5, "Ödendi" },
        { "debt", std::nullopt, 0, 100, "Vadeli" },
        { "cash", std::nullopt, 99.995, 100, "Ödendi" },
        { "card", std::nullopt, 60, 100, "Kısmi Ödeme" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrderCommandService::labelPaymentStatus(
                          QString::fromLatin1(c.method), c.breakdown, c.paid, c.total),
                  QString::fromUtf8(c.text))
                << c.method << " " << c.paid;
}

} // namespace
} // namespace korvane::test
