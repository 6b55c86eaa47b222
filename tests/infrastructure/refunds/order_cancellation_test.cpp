/*
 * Checks what cancelling an order does to its status, the stock, the customer's balance and the
 * outbox. The amounts are first tested alone, as figures computed from ledger rows. The other
 * tests write orders straight into the database, post sales and payments through the payment
 * service, and then cancel through the real service. Together they show that a cancellation
 * happens once or not at all: a repeat changes nothing, and a failing step undoes the earlier
 * ones.
 */
#include "infrastructure/refunds/refunds_fixture.h"

#include "domain/services/data_integrity_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/orders/order_cancellation_service.h"
#include "infrastructure/repositories/sqlite_order_repository.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

class OrderCancellationTest : public RefundsDatabaseTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"));
        addProduct(QStringLiteral("kg"));
    }

    // Inserts the order and its lines through the gateway, past the services, so neither stock nor
    // ledger moves. A test that needs a sale in the ledger has to post it itself, and stock put
    // back later shows as an increase over the initial 100.
    void addOrder(const QString &id,
                  const QString &customerId,
                  const QString &status,
                  const QList<std::pair<const char *, double>> &lines)
    {
        Json order = Json::object();
        order["id"] = id;
        order["order_number"] = QString(QStringLiteral("SP-") + id);
        order["customer_id"] = customerId;
        order["status"] = status;
        order["created_at"] = "2026-12-01T10:00:00.000";
        order["updated_at"] = "2026-12-01T10:00:00.000";
        gateway.insert(QStringLiteral("orders"), order);
        int position = 0;
        for (const auto &[product, quantity] : lines) {
            Json line = Json::object();
            // Line ids are numbered from 1 within the order, such as "o1-1", so one product can
            // appear on several lines.
            line["id"] = QString(id + QStringLiteral("-") + QString::number(++position));
            line["order_id"] = id;
            line["product_id"] = product;
            line["quantity"] = quantity;
            line["unit_price"] = 10.0;
            line["created_at"] = "2026-12-01T10:00:00.000";
            gateway.insert(QStringLiteral("order_items"), line);
        }
    }

    // Reads the column directly instead of asking the repository under test. The order must exist,
    // because the first row is taken unchecked.
    QString orderStatus(const QString &id)
    {
        return gateway.rawQuery(QStringLiteral("SELECT status FROM orders WHERE id = ?"), { id })
                .at(0)["status"]
                .get<QString>();
    }

    // Members are initialised in the order they are declared: the payment service needs the two
    // repositories above it, and the cancellation service needs all of them, so this order must be
    // kept. They share the gateway of the fixture and thus see the same rows.
    std::shared_ptr<SqliteCustomerRepository> customers
            = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    std::shared_ptr<SqliteFinancialTransactionRepository> transactions
            = std::make_shared<SqliteFinancialTransactionRepository>(gatewayRef,
                                                                     QStringLiteral("kasa-1"));
    std::shared_ptr<PaymentService> payments = std::make_shared<PaymentService>(
            customers,
            transactions,
            EventPublisher::instance(),
            std::make_shared<AuditLogService>(gatewayRef, [] { return std::nullopt; }));
    std::shared_ptr<SqliteOrderRepository> orders
            = std::make_shared<SqliteOrderRepository>(gatewayRef);
    OrderCancellationService service {
        orders,
        inventory,
        payments,
        transactions,
        gatewayRef,
        std::make_shared<DataIntegrityService>(
                customers, transactions, TelemetryService::instance())
    };
};

// The figures straight from ledger rows, newest first: only the order's own sale, payment and
// collection rows count, and the newest sale row is the order's.
TEST(OrderCancellationFigures, FollowTheOrdersLedgerRows)
{
    // Builds a ledger row with just the fields the figures depend on; amounts are given in whole
    // currency units.
    const auto row
            = [](const char *type, const char *reference, double amount, double paid, double debt) {
                  FinancialTransactionEntity entity;
                  entity.type = QString::fromLatin1(type);
                  entity.referenceId = QString::fromLatin1(reference);
                  entity.amount = amount;
                  entity.paidAmount = paid;
                  entity.debtAmount = debt;
                  return entity;
              };
    using Figures = OrderCancellationService::Figures;
    // Expected amounts are in hundredths, so 45.5 becomes 4550. In the first case 80 was owed at
    // order and 30 came later: 50 is still owed, and 20 + 30 = 50 was paid. Without a sale row the
    // total comes from the order lines, so 70 less 30 leaves 40.
    const struct
    {
        const char *name;
        QList<FinancialTransactionEntity> rows;
        double linesTotal;
        Figures expected;
    } cases[] = {
        { "100, 20 at order, 30 later",
          { row("payment", "o1", 30, 30, 0), row("sale", "o1", 100, 20, 80) },
          100,
          { true, 10000, 2000, 8000, 3000, 5000, 5000, 5000 } },
        { "newest sale row, collections count, other orders do not",
          { row("collection", "o1", 5, 5, 0),
            row("sale", "o1", 60, 0, 60),
            row("payment", "o2", 40, 40, 0),
            row("sale", "o1", 100, 0, 100),
            row("manual_debt", "o1", 9, 0, 9) },
          100,
          { true, 6000, 0, 6000, 500, 5500, 500, 500 } },
        { "paid in full at order",
          { row("sale", "o1", 45.5, 45.5, 0) },
          45.5,
          { true, 4550, 4550, 0, 0, 0, 4550, 4550 } },
        { "more paid later than owed",
          { row("payment", "o1", 90, 90, 0), row("sale", "o1", 80, 0, 80) },
          80,
          { true, 8000, 0, 8000, 9000, 0, 8000, 9000 } },
        { "no sale row",
          { row("payment", "o1", 30, 30, 0) },
          70,
          { false, 7000, 0, 7000, 3000, 4000, 3000, 3000 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Figures f
                = OrderCancellationService::figuresOf(QStringLiteral("o1"), c.rows, c.linesTotal);
        // When more was paid than owed, two figures part: for a sale of 80 and a payment of 90 the
        // remaining debt stops at 0 and paidInTotal at 80, while paidBack keeps the full 90.
        const Figures &e = c.expected;
        EXPECT_EQ(f.hasSaleRow, e.hasSaleRow);
        EXPECT_EQ((QList<qint64> { f.orderTotal,
                                   f.paidAtOrder,
                                   f.debtAtOrder,
                                   f.separatePayments,
                                   f.remainingDebt,
                                   f.paidInTotal,
                                   f.paidBack }),
                  (QList<qint64> { e.orderTotal,
                                   e.paidAtOrder,
                                   e.debtAtOrder,
                                   e.separatePayments,
                                   e.remainingDebt,
                                   e.paidInTotal,
                                   e.paidBack }));
    }
}

// The order of 100 with 20 paid at order and 30 later, through the payment service and the real
// ledger triggers: the debt of 50 is reversed and the 50 paid is credited, −50 becomes +50.
TEST_F(OrderCancellationTest, CancellingReversesTheDebtCreditsWhatWasPaidAndPutsStockBack)
{
    // The lines cover a whole quantity, a fraction and a zero. They add up to 44, not 100, so the
    // cancelled amount checked below must come from the sale row in the ledger.
    addOrder("o1", "c1", "created", { { "p1", 4 }, { "kg", 0.4 }, { "p1", 0 } });
    // Paying 20 of 100 takes the balance to −80, and the later 30 brings it to −50.
    payments->processSalePayment("c1", "karma", "o1", std::nullopt, 20, 100);
    payments->recordPartialPayment("c1", "cash", "o1", std::nullopt, 30, 20, 100);
    ASSERT_DOUBLE_EQ(balance("c1"), -50);
    // Taken after the set-up, so that only entries written by the cancellation are compared
    // further down.
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));

    service.cancel("o1");

    EXPECT_EQ(orderStatus("o1"), QStringLiteral("cancelled"));
    EXPECT_DOUBLE_EQ(balance("c1"), 50);
    const Json cancellation = ledgerRows(QStringLiteral("type = 'cancellation'")).at(0);
    // The cancellation row repeats the sale of 100 and splits it into 50 paid and 50 still owed.
    // Reversing that debt lifts the balance from −50 to 0.
    EXPECT_DOUBLE_EQ(cancellation["amount"].get<double>(), 100);
    EXPECT_DOUBLE_EQ(cancellation["paid_amount"].get<double>(), 50);
    EXPECT_DOUBLE_EQ(cancellation["debt_amount"].get<double>(), 50);
    const Rows refunds = ledgerRows(QStringLiteral("type = 'refund'"));
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_DOUBLE_EQ(refunds[0]["amount"].get<double>(), 50);
    // Nothing is paid out: the 50 goes onto the customer's balance, which is why paid_amount is 0
    // while amount is 50.
    EXPECT_DOUBLE_EQ(refunds[0]["paid_amount"].get<double>(), 0);
    EXPECT_EQ(refunds[0]["reference_id"].get<QString>(), QStringLiteral("refund-cancel-o1"));
    // 100 + 4 and 100 + 0.4; the line with quantity 0 adds nothing.
    EXPECT_DOUBLE_EQ(stock("p1"), 104);
    EXPECT_DOUBLE_EQ(stock("kg"), 100.4);
    // The order's status change, the two products whose stock came back and the two ledger rows.
    std::vector<std::string> written;
    for (const QString &entry : outbox().mid(int(outboxBefore)))
        written.push_back(entry.toStdString());
    // Matched in any order, but with an exact count. p1 stands on two lines and still yields one
    // product entry.
    EXPECT_THAT(written,
                ::testing::UnorderedElementsAre(::testing::StartsWith("order o1 UPSERT"),
                                                ::testing::StartsWith("product p1 UPSERT"),
                                                ::testing::StartsWith("product kg UPSERT"),
                                                ::testing::StartsWith("financial_transaction "),
                                                ::testing::StartsWith("financial_transaction ")));
    EXPECT_EQ(outboxPayload("o1")["status"], "cancelled");
    // The order is sent with all its lines, including the one with quantity 0.
    EXPECT_EQ(outboxPayload("o1")["items"].size(), 3u);

    // A second cancellation does nothing.
    service.cancel("o1");
    EXPECT_DOUBLE_EQ(balance("c1"), 50);
    EXPECT_DOUBLE_EQ(stock("p1"), 104);
    // Sale, payment, cancellation and refund. A repeat that posted again would raise this count
    // and credit the customer twice.
    EXPECT_EQ(ledgerRows().size(), 4u);
}

TEST_F(OrderCancellationTest, OrdersWithoutSaleRowsWalkInsAndDeliveredOrders)
{
    // Nothing posted for the order: only status and stock.
    addOrder("bare", "c1", "preparing", { { "p1", 2 } });
    service.cancel("bare");
    EXPECT_EQ(orderStatus("bare"), QStringLiteral("cancelled"));
    EXPECT_DOUBLE_EQ(stock("p1"), 102);
    EXPECT_TRUE(ledgerRows().empty());

    // Payments without a sale row already sit in the balance: nothing is credited twice.
    addOrder("prepaid", "c1", "created", { { "p1", 1 } });
    // The payment alone has already raised the balance to 10. Crediting it on cancellation would
    // make it 20, so the ledger must stay at this one row.
    payments->recordPartialPayment("c1", "cash", "prepaid", std::nullopt, 10, 0, 10);
    service.cancel("prepaid");
    EXPECT_DOUBLE_EQ(balance("c1"), 10);
    EXPECT_EQ(ledgerRows().size(), 1u);

    // The walk-in customer has no balance to credit: what was paid goes back in cash.
    addOrder("walkin", "", "created", { { "p1", 1 } });
    // An empty customer id marks the walk-in sale, paid in full with 10.
    payments->processSalePayment("", "cash", "walkin", std::nullopt, 10, 10);
    service.cancel("walkin");
    EXPECT_EQ(
            ledgerRows(QStringLiteral("type = 'cancellation' AND reference_id = 'walkin'")).size(),
            1u);
    // Looks at refunds of all orders: the two cancellations before this one must not have posted
    // any.
    const Rows cash = ledgerRows(QStringLiteral("type = 'refund'"));
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0]["reference_id"].get<QString>(), QStringLiteral("refund-cancel-walkin"));
    EXPECT_EQ(cash[0]["payment_method"].get<QString>(), QStringLiteral("cash"));
    // Here paid_amount carries the 10, unlike the refund to a known customer's balance, where it
    // is 0.
    EXPECT_DOUBLE_EQ(cash[0]["paid_amount"].get<double>(), 10);

    // Delivered: refused, nothing moves. Unknown: nothing happens.
    addOrder("done", "c1", "delivered", { { "p1", 5 } });
    // Measured instead of written as a number, since the three cancellations above have already
    // put back 2 + 1 + 1.
    const double stockBefore = stock("p1");
    try {
        service.cancel("done");
        ADD_FAILURE();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                          "Teslim edilmiş sipariş iptal edilemez; satış iadesi kullanılmalıdır."));
    }
    EXPECT_EQ(orderStatus("done"), QStringLiteral("delivered"));
    EXPECT_DOUBLE_EQ(stock("p1"), stockBefore);
    // An unknown id is ignored here, whereas updateStatus on the repository throws for one.
    EXPECT_NO_THROW(service.cancel("no-such-order"));
}

// A failure after the status change rolls the status, the stock and the ledger back.
TEST_F(OrderCancellationTest, AFailingStepUndoesTheWholeCancellation)
{
    addOrder("o1", "c1", "created", { { "p1", 3 } });
    payments->processSalePayment("c1", "debt", "o1", std::nullopt, 0, 30);
    // Created after the sale is posted and limited to cancellation rows, so the set-up isn't
    // affected. RAISE(ABORT) undoes just the failing insert and leaves the transaction open; the
    // earlier status and stock changes return only if the service rolls the whole transaction
    // back.
    gateway.execute(QStringLiteral(
            "CREATE TRIGGER refuse_cancellation BEFORE INSERT ON financial_transactions "
            "WHEN NEW.type = 'cancellation' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
    // The failure must also reach the caller instead of being swallowed after the rollback.
    EXPECT_ANY_THROW(service.cancel("o1"));
    EXPECT_EQ(orderStatus("o1"), QStringLiteral("created"));
    EXPECT_DOUBLE_EQ(stock("p1"), 100);
    EXPECT_DOUBLE_EQ(balance("c1"), -30);
    // Outbox entries belong to the same transaction; one left behind would announce a cancellation
    // that never took place.
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), outboxBefore);
}

TEST_F(OrderCancellationTest, StatusUpdateFindsTheOrderAndSkipsTheSameStatus)
{
    addOrder("o1", "c1", "created", { { "p1", 1 } });
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
    // Setting the status an order already has must write nothing, so no needless entry is queued.
    orders->updateStatus("o1", "created");
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), outboxBefore);
    orders->updateStatus("o1", "delivered");
    const Json row = gateway.rawQuery(QStringLiteral("SELECT * FROM orders WHERE id = 'o1'")).at(0);
    EXPECT_EQ(row["status"].get<QString>(), QStringLiteral("delivered"));
    // Becoming delivered also stamps the delivery date, with the very time used for updated_at.
    EXPECT_EQ(row["actual_delivery_date"], row["updated_at"]);
    try {
        orders->updateStatus("nope", "cancelled");
        ADD_FAILURE();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sipariş bulunamadı."));
    }

    const std::optional<OrderEntity> order = orders->findById("o1");
    ASSERT_TRUE(order);
    // The order row holds only the customer's id; the name is looked up when the order is read,
    // and the lines are loaded with it.
    EXPECT_EQ(order->customerName, QStringLiteral("AYŞE"));
    EXPECT_EQ(order->items.size(), 1);
    // A soft-deleted order stays in the table but counts as not found.
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET is_deleted = 1 WHERE id = 'o1'"));
    EXPECT_FALSE(orders->findById("o1"));
}

} // namespace
} // namespace korvane::test
