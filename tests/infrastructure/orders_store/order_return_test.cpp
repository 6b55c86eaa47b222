#include "infrastructure/orders_store/orders_store_fixture.h"

#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::IsEmpty;

class OrderReturnTest : public OrdersStoreTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
        addProduct(QStringLiteral("p2"), QStringLiteral("Fıstık"));
    }

    void takeOrder(const QString &id, const QList<Json> &lines, double discount,
                   const QString &method, double paid)
    {
        commands.addOrder(newOrder(id, QStringLiteral("c1"), lines, discount),
                          OrderCommandService::Payment { method, paid });
    }

    // The order's refund rows as "method amount/paid".
    QStringList refunds(const QString &orderId)
    {
        QStringList rows;
        for (const Json &row : ledgerRows(QStringLiteral("type = 'refund' AND reference_id LIKE ?"),
                                          { QString(QStringLiteral("refund-%") + orderId) }))
            rows << json::text(row, "payment_method") + QLatin1Char(' ')
                            + QString::number(row["amount"].get<double>(), 'f', 2)
                            + QLatin1Char('/')
                            + QString::number(row["paid_amount"].get<double>(), 'f', 2);
        return rows;
    }
};

// Each case takes one order of product p1 (100 in stock before), returns goods from it and
// checks the shelf, the refund rows, the change of the customer's balance and the note.
TEST_F(OrderReturnTest, ReturnsRestockRefundAndCloseTheOrder)
{
    const auto returned = [](double quantity, double price) {
        return ledgerSaleLine(QStringLiteral("p1"), quantity, price);
    };
    const struct
    {
        const char *name;
        QList<Json> lines;
        double discount;
        const char *method;
        double paid;
        QList<SaleItemInput> goods; // empty: the whole order
        const char *refundMethod;
        double stockAfter;
        QStringList refundRows;
        double balanceChange;
        const char *note;
    } cases[] = {
        { "2 of 5 at 10.00, paid in cash", { orderLine("p1", 5, 10) }, 0, "cash", 50,
          { returned(2, 10) }, "cash", 97, { "cash 20.00/20.00" }, 0,
          "İade Alındı: ₺20.00 (cash) - bozuk" },
        { "the whole of a discounted order comes back as its total", { orderLine("p1", 5, 10) },
          10, "cash", 40, {}, "cash", 100, { "cash 40.00/40.00" }, 0,
          "İade Alındı: ₺40.00 (cash) - bozuk" },
        // The order's discount is spread over its lines, as a sale's is.
        { "2 of 5 of a discounted order pay their share of it", { orderLine("p1", 5, 10) }, 10,
          "cash", 40, { returned(2, 10) }, "cash", 97, { "cash 16.00/16.00" }, 0,
          "İade Alındı: ₺16.00 (cash) - bozuk" },
        { "the discount falls on each product by its value",
          { orderLine("p1", 3, 10), orderLine("p2", 1, 10) }, 1, "cash", 39, { returned(1, 10) },
          "cash", 98, { "cash 9.75/9.75" }, 0, "İade Alındı: ₺9.75 (cash) - bozuk" },
        { "one product at two prices: the goods returned are those of their price",
          { orderLine("p1", 2, 10), orderLine("p1", 2, 8) }, 3.6, "cash", 32.4,
          { returned(2, 8) }, "cash", 98, { "cash 14.40/14.40" }, 0,
          "İade Alındı: ₺14.40 (cash) - bozuk" },
        { "an order discounted to 0 pays nothing back", { orderLine("p1", 2, 10) }, 20, "cash",
          0, {}, "balance", 100, {}, 0, "İade Alındı: ₺0.00 (balance) - bozuk" },
        { "to the balance", { orderLine("p1", 5, 10) }, 0, "debt", 20, {}, "balance", 100,
          { "balance 50.00/0.00" }, 50, "İade Alındı: ₺50.00 (balance) - bozuk" },
        // Only what was paid goes back in cash; the debt for the goods comes off the balance.
        { "cash capped at what was paid", { orderLine("p1", 5, 10) }, 0, "debt", 20, {}, "cash",
          100, { "cash 20.00/20.00", "balance 30.00/0.00" }, 30,
          "İade Alındı: ₺50.00 (cash) - bozuk" },
        { "0.5 kg from an empty list", { orderLine("p1", 0.5, 40) }, 0, "cash", 20, {}, "cash",
          100, { "cash 20.00/20.00" }, 0, "İade Alındı: ₺20.00 (cash) - bozuk" },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("o") + QString::number(++n);
        setStock(QStringLiteral("p1"), 100);
        takeOrder(id, c.lines, c.discount, QString::fromLatin1(c.method), c.paid);
        const double balanceBefore = balance(QStringLiteral("c1"));

        commands.refundOrder(c.goods, id, QStringLiteral("bozuk"), QString::fromLatin1(c.refundMethod));
        EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), c.stockAfter);
        EXPECT_EQ(refunds(id), c.refundRows);
        EXPECT_NEAR(balance(QStringLiteral("c1")) - balanceBefore, c.balanceChange, 0.001);
        const OrderEntity stored = *orders->findById(id);
        EXPECT_EQ(stored.status, QStringLiteral("cancelled"));
        EXPECT_EQ(stored.notes, QString::fromUtf8(c.note));
        EXPECT_EQ(auditEntries(id).last().left(16), QStringLiteral("items_returned: "));
    }
}

TEST_F(OrderReturnTest, ReturnsTheOrderDoesNotAllowAreRefused)
{
    takeOrder(QStringLiteral("o1"), { orderLine("p1", 5, 10) }, 0, QStringLiteral("cash"), 50);
    commands.refundOrder({ ledgerSaleLine(QStringLiteral("p1"), 2, 10) }, QStringLiteral("o1"),
                         QStringLiteral("bozuk"), QStringLiteral("cash"));
    takeOrder(QStringLiteral("o2"), { orderLine("p1", 1, 10) }, 0, QStringLiteral("cash"), 10);
    commands.updateStatus(QStringLiteral("o2"), QStringLiteral("cancelled"));
    takeOrder(QStringLiteral("o3"), { orderLine("p1", 5, 10), orderLine("p1", 1, 8) }, 0,
              QStringLiteral("cash"), 58);
    const double shelf = stock(QStringLiteral("p1"));
    const double otherShelf = stock(QStringLiteral("p2"));
    const qint64 ledgerBefore = count(QStringLiteral("financial_transactions"));

    // Goods the order does not hold would come onto the shelf from nowhere.
    const auto line = [](const char *product, double quantity, double price) {
        return ledgerSaleLine(QString::fromLatin1(product), quantity, price);
    };
    const struct
    {
        const char *name;
        QList<SaleItemInput> goods;
        const char *refusal;
    } beyond[] = {
        { "a product not on the order", { line("p2", 1, 10) },
          "Siparişte bulunmayan ürün iade edilemez." },
        { "a price not on the order", { line("p1", 1, 9) },
          "Siparişte bulunmayan ürün iade edilemez." },
        { "more than ordered", { line("p1", 6, 10) },
          "Siparişte olandan fazla ürün iade edilemez." },
        { "more than ordered in two lines", { line("p1", 3, 10), line("p1", 3, 10) },
          "Siparişte olandan fazla ürün iade edilemez." },
    };
    for (const auto &c : beyond) {
        SCOPED_TRACE(c.name);
        try {
            commands.refundOrder(c.goods, QStringLiteral("o3"), QStringLiteral("x"),
                                 QStringLiteral("cash"));
            ADD_FAILURE() << "accepted";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.refusal));
        }
    }
    EXPECT_EQ(storedStatus(QStringLiteral("o3")), QStringLiteral("created"));
    EXPECT_EQ(stock(QStringLiteral("p2")), otherShelf);

    for (const char *id : { "o1", "o2" }) {
        SCOPED_TRACE(id);
        try {
            commands.refundOrder({}, QString::fromLatin1(id), QStringLiteral("tekrar"),
                                 QStringLiteral("cash"));
            ADD_FAILURE() << "accepted";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("İptal edilmiş ya da iadesi alınmış siparişte yeniden iade "
                                     "yapılamaz."));
        }
    }
    try {
        commands.refundOrder({}, QStringLiteral("nope"), QStringLiteral("x"), QStringLiteral("cash"));
        ADD_FAILURE() << "accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Sipariş bulunamadı: nope"));
    }
    EXPECT_EQ(stock(QStringLiteral("p1")), shelf);
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), ledgerBefore);
    EXPECT_EQ(orders->findById(QStringLiteral("o1"))->notes,
              QStringLiteral("İade Alındı: ₺20.00 (cash) - bozuk"));
}

// A delivered order changes only through its return, which the store lets close it.
TEST_F(OrderReturnTest, ADeliveredOrderIsClosedByItsReturn)
{
    takeOrder(QStringLiteral("o1"), { orderLine("p1", 3, 10) }, 0, QStringLiteral("cash"), 30);
    commands.updateStatus(QStringLiteral("o1"), QStringLiteral("delivered"));
    EXPECT_THROW(commands.updateStatus(QStringLiteral("o1"), QStringLiteral("ready")), StateError);
    commands.refundOrder({}, QStringLiteral("o1"), QStringLiteral("iade"), QStringLiteral("cash"));
    EXPECT_EQ(storedStatus(QStringLiteral("o1")), QStringLiteral("cancelled"));
    EXPECT_EQ(stock(QStringLiteral("p1")), 100);
    EXPECT_EQ(refunds(QStringLiteral("o1")), QStringList { QStringLiteral("cash 30.00/30.00") });
}

} // namespace
} // namespace korvane::test
