#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/sales/sales_engine.h"

#include "domain/events/sale_failed_event.h"
#include "domain/models/sale_exceptions.h"
#include "domain/services/credit_limit_exceeded_exception.h"
#include "domain/utils/line_amount.h"
#include "domain/utils/safe_money.h"
#include "support/telemetry_capture.h"

#include <gmock/gmock.h>

#include <random>

namespace korvane::test {
namespace {

using ::testing::HasSubstr;

class SalesServiceTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addCustomer(QStringLiteral("limited"), QStringLiteral("MEHMET"), {}, 50.0);
        for (const char *id : { "p1", "p2", "p3", "p4" })
            addStockedProduct(QString::fromLatin1(id), 100000);
        addStockedProduct(QStringLiteral("few"), 2);
        m_subscription = EventPublisher::instance().subscribe<DomainEvent>(
                [this](const DomainEvent &event) { m_events.push_back(toString(event.type())); });
        // A failed sale is published after its rollback, as its own class.
        m_failedSubscription = EventPublisher::instance().subscribe<SaleFailedEvent>(
                [this](const SaleFailedEvent &) { m_events.push_back(QStringLiteral("failed")); });
        processEvents();
        m_events.clear();
    }
    void TearDown() override
    {
        EventPublisher::instance().unsubscribe<DomainEvent>(m_subscription);
        EventPublisher::instance().unsubscribe<SaleFailedEvent>(m_failedSubscription);
        LedgerDatabaseTest::TearDown();
    }

    void addStockedProduct(const QString &id, qint64 stock)
    {
        addProduct(id);
        gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = ? WHERE id = ?"),
                          { stock, id });
    }

    SaleEntity sell(const QList<SaleItemInput> &items,
                    const QString &method,
                    double paid,
                    const QString &customerId = {},
                    const QString &key = {},
                    double discount = 0)
    {
        return service.createSale(
                QStringLiteral("Kasiyer"), customerId, key, items, method, discount, paid);
    }

    QStringList deliveredEvents()
    {
        processEvents();
        return std::exchange(m_events, {});
    }

    // Everything a sale writes, so a refused sale can be shown to have left nothing.
    struct Footprint
    {
        qint64 sales, lines, ledger, outbox, audit;
        double stock;
        bool operator==(const Footprint &) const = default;
    };
    Footprint footprint()
    {
        return { count(QStringLiteral("sales")),
                 count(QStringLiteral("sale_items")),
                 count(QStringLiteral("financial_transactions")),
                 count(QStringLiteral("sync_outbox_v4")),
                 count(QStringLiteral("audit_events")),
                 gateway.rawQuery(QStringLiteral("SELECT TOTAL(quantity) AS q FROM products"))
                         .at(0)["q"]
                         .get<double>() };
    }

    qint64 minor(const QString &saleId, const char *column)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT ") + QLatin1String(column)
                                  + QStringLiteral(" AS v FROM sales WHERE id = ?"),
                          { saleId })
                .at(0)["v"]
                .get<qint64>();
    }

    TelemetryCapture telemetry { TelemetryService::instance() };
    SalesEngine engine { gatewayRef };
    SalesService &service = engine.service;

private:
    EventPublisher::SubscriptionId m_subscription {};
    EventPublisher::SubscriptionId m_failedSubscription {};
    QStringList m_events;
};

TEST_F(SalesServiceTest, RefusesInputInTheOrderTheCounterReportsIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        QList<SaleItemInput> items;
        QString method;
        double paid;
        QString customer;
        QString message;
    };
    const QList<SaleItemInput> ten { salePiece(QStringLiteral("p1"), 1, 10.0) };
    const QString walkIn;
    const QString c1 = QStringLiteral("c1");
    const QList<Case> cases {
        { "no lines",
          {},
          QStringLiteral("nakit"),
          0,
          walkIn,
          QStringLiteral("Sale must contain at least one item") },
        { "method before lines",
          { salePiece(QStringLiteral("p1"), 0, -1) },
          QStringLiteral("nakit"),
          0,
          walkIn,
          QStringLiteral("Geçersiz ödeme yöntemi.") },
        { "zero quantity on the second line",
          { salePiece(QStringLiteral("p1"), 1, 1), salePiece(QStringLiteral("p2"), 0, -1) },
          QStringLiteral("cash"),
          1,
          walkIn,
          QStringLiteral("Miktar sıfırdan büyük olmalıdır.") },
        { "quantity not a number",
          { saleWeighed(QStringLiteral("p1"), 0, 1) },
          QStringLiteral("cash"),
          0,
          walkIn,
          QStringLiteral("Miktar sıfırdan büyük olmalıdır.") },
        { "negative price",
          { salePiece(QStringLiteral("p1"), 1, -0.01) },
          QStringLiteral("cash"),
          0,
          walkIn,
          QStringLiteral("Birim fiyat negatif olamaz.") },
        { "paid above the total",
          ten,
          QStringLiteral("card"),
          10.01,
          walkIn,
          QStringLiteral("Ödenen tutar sıfır ile satış toplamı arasında olmalıdır.") },
        { "paid negative",
          ten,
          QStringLiteral("karma"),
          -1,
          c1,
          QStringLiteral("Ödenen tutar sıfır ile satış toplamı arasında olmalıdır.") },
        { "paid not a number",
          ten,
          QStringLiteral("karma"),
          nan,
          c1,
          QStringLiteral("Ödenen tutar sıfır ile satış toplamı arasında olmalıdır.") },
        { "debt with a down payment",
          ten,
          QStringLiteral("debt"),
          1,
          c1,
          QStringLiteral("Veresiye satışta başlangıç ödemesi sıfır olmalıdır; kısmi ödeme için "
                         "karma yöntemini kullanın.") },
        { "debt without a customer",
          ten,
          QStringLiteral("debt"),
          0,
          QStringLiteral("  "),
          QStringLiteral("Borç/veresiye kalan satışlar için müşteri seçilmesi zorunludur.") },
        { "karma remainder without a customer",
          ten,
          QStringLiteral("karma"),
          9.99,
          walkIn,
          QStringLiteral("Borç/veresiye kalan satışlar için müşteri seçilmesi zorunludur.") },
        { "cash short by a kuruş",
          ten,
          QStringLiteral("cash"),
          9.99,
          c1,
          QStringLiteral("Nakit ve kart satışları tam ödenmelidir; kısmi ödeme için karma "
                         "yöntemini kullanın.") },
    };
    const Footprint before = footprint();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            sell(c.items, c.method, c.paid, c.customer);
            ADD_FAILURE() << "accepted";
        } catch (const AppError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_EQ(footprint(), before);
    EXPECT_TRUE(deliveredEvents().isEmpty());
    EXPECT_TRUE(telemetry.named(QStringLiteral("sale_checkout")).empty());
}

TEST_F(SalesServiceTest, EveryCartTotalledByTheLineRuleIsAcceptedByCashAndCard)
{
    // The figures the cart itself would show: 337 g at 12.99 is 4.38, 0.70 + 0.10 is 0.80.
    QList<QList<SaleItemInput>> carts {
        { saleWeighed(QStringLiteral("p1"), 337, 12.99) },
        { salePiece(QStringLiteral("p1"), 1, 0.70), salePiece(QStringLiteral("p2"), 1, 0.10) },
    };
    std::mt19937 random(17);
    for (int n = 0; n < 40; ++n) {
        QList<SaleItemInput> cart;
        const int lines = 1 + int(random() % 6);
        for (int i = 0; i < lines; ++i) {
            const QString product = QStringLiteral("p") + QString::number(1 + random() % 4);
            if (random() % 2) {
                cart << salePiece(product, 1 + random() % 5, double(random() % 100000) / 100.0);
            } else {
                // Half the weighed lines land exactly on half a kuruş.
                const qint64 grams = 2 * (1 + random() % 1500) + 1;
                const qint64 perKg
                        = random() % 2 ? 500 * (1 + random() % 20) : qint64(random() % 50000);
                cart << saleWeighed(product, grams, double(perKg) / 100.0);
            }
        }
        carts << cart;
    }
    for (const QString &method : { QStringLiteral("cash"), QStringLiteral("card") }) {
        for (const auto &cart : carts) {
            qint64 expected = 0;
            for (const SaleItemInput &item : cart) {
                const qint64 unit = SafeMoney::toCents(item.unitPrice);
                expected += item.isWeighed() ? LineAmount::weighedCents(unit, item.quantity)
                                             : LineAmount::pieceCents(unit, item.quantity);
            }
            SCOPED_TRACE(expected);
            const SaleEntity sale = sell(cart, method, double(expected) / 100.0);
            EXPECT_EQ(sale.status, QStringLiteral("completed"));
            EXPECT_EQ(minor(sale.id, "total_amount_minor"), expected);
            EXPECT_EQ(minor(sale.id, "paid_amount_minor"), expected);
        }
    }
}

TEST_F(SalesServiceTest, FinalStatusFollowsWhatWasPaidInKurus)
{
    struct Case
    {
        QString method;
        double paid;
        double discount;
        const char *status;
    };
    const QList<Case> cases {
        { QStringLiteral("cash"), 100.0, 0, "completed" },
        { QStringLiteral("karma"), 100.0, 0, "completed" },
        { QStringLiteral("karma"), 99.99, 0, "partial" },
        { QStringLiteral("karma"), 0.01, 0, "partial" },
        { QStringLiteral("karma"), 0.0, 0, "pending" },
        { QStringLiteral("debt"), 0.0, 0, "pending" },
        // A discount above the subtotal leaves nothing to pay; a negative one is ignored.
        { QStringLiteral("cash"), 0.0, 250.0, "completed" },
        { QStringLiteral("karma"), 100.0, -5.0, "completed" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + std::to_string(c.paid));
        const SaleEntity sale = service.createSale(QStringLiteral("Kasiyer"),
                                                   QStringLiteral("c1"),
                                                   {},
                                                   { salePiece(QStringLiteral("p1"), 4, 25.0) },
                                                   c.method,
                                                   c.discount,
                                                   c.paid);
        EXPECT_EQ(sale.status, QLatin1String(c.status));
        EXPECT_EQ(sales.findById(sale.id)->status, QLatin1String(c.status));
    }
}

TEST_F(SalesServiceTest, ARecordedSaleLandsWholeWithItsEventAuditAndTelemetry)
{
    const SaleEntity sale = sell({ salePiece(QStringLiteral("p1"), 2, 75.0) },
                                 QStringLiteral("karma"),
                                 50.0,
                                 QStringLiteral("c1"));
    EXPECT_EQ(sale.createdBy, QStringLiteral("Kasiyer"));
    EXPECT_EQ(count(QStringLiteral("sale_items")), 1);
    EXPECT_EQ(balance(QStringLiteral("c1")), -100.0);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT quantity FROM products WHERE id = 'p1'"))
                      .at(0)["quantity"]
                      .get<qint64>(),
              99998);
    const Rows audit = gateway.rawQuery(QStringLiteral("SELECT * FROM audit_events"));
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit.at(0)["new_value"].get<QString>(),
              QStringLiteral("Miktar: ₺150.00, Yöntem: karma"));
    EXPECT_THAT(deliveredEvents(), ::testing::Contains(QStringLiteral("EventType.saleCreated")));
    const auto logged = telemetry.named(QStringLiteral("sale_checkout"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().data()["status"], "success");
    EXPECT_EQ(logged.front().data()["sale_id"], Json(sale.id));
}

TEST_F(SalesServiceTest, AFailedAuditIsUndoneAloneAndTheSaleStands)
{
    gateway.execute(QStringLiteral("CREATE TRIGGER fail_audit BEFORE INSERT ON audit_events BEGIN "
                                   "SELECT RAISE(ABORT, 'audit down'); END"));
    const SaleEntity sale
            = sell({ salePiece(QStringLiteral("p1"), 1, 10.0) }, QStringLiteral("cash"), 10.0);
    EXPECT_TRUE(sales.exists(sale.id));
    EXPECT_EQ(count(QStringLiteral("audit_events")), 0);
}

TEST_F(SalesServiceTest, AFailureAtAnyStepLeavesNothingBehind)
{
    struct Case
    {
        const char *step;
        QString trigger; // none: the refusal comes from the data itself
        QString customer;
        QList<SaleItemInput> items;
    };
    const QString c1 = QStringLiteral("c1");
    const QList<SaleItemInput> cart { salePiece(QStringLiteral("p1"), 2, 10.0),
                                      saleWeighed(QStringLiteral("p2"), 500, 20.0) };
    const auto failing = [](const char *when) -> QString {
        return QStringLiteral("CREATE TRIGGER inject ") + QLatin1String(when)
                + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'injected'); END");
    };
    const QList<Case> cases {
        { "stock", {}, c1, { salePiece(QStringLiteral("few"), 3, 10.0) } },
        { "credit limit",
          {},
          QStringLiteral("limited"),
          { salePiece(QStringLiteral("p1"), 6, 10.0) } },
        { "sale row", failing("BEFORE INSERT ON sales"), c1, cart },
        { "second line",
          failing("BEFORE INSERT ON sale_items WHEN NEW.product_id = 'p2'"),
          c1,
          cart },
        { "sale outbox",
          failing("BEFORE INSERT ON sync_outbox_v4 WHEN NEW.entity_type = 'sale'"),
          c1,
          cart },
        { "ledger row", failing("BEFORE INSERT ON financial_transactions"), c1, cart },
        { "ledger outbox",
          failing("BEFORE INSERT ON sync_outbox_v4 WHEN NEW.entity_type = "
                  "'financial_transaction'"),
          c1,
          cart },
        { "second stock move",
          failing("BEFORE UPDATE OF quantity ON products WHEN OLD.id = 'p2'"),
          c1,
          cart },
        { "final status",
          failing("BEFORE UPDATE ON sales WHEN NEW.status != 'processing'"),
          c1,
          cart },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        if (!c.trigger.isEmpty())
            gateway.execute(c.trigger);
        const Footprint before = footprint();
        const double owed = balance(c.customer);
        telemetry.entries.clear();
        EXPECT_ANY_THROW(service.createSale(
                QStringLiteral("Kasiyer"), c.customer, {}, c.items, QStringLiteral("debt"), 0, 0));
        EXPECT_EQ(footprint(), before);
        EXPECT_EQ(balance(c.customer), owed);
        EXPECT_EQ(deliveredEvents(), QStringList { QStringLiteral("failed") });
        const auto logged = telemetry.named(QStringLiteral("sale_checkout"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged.front().data()["status"], "failed");
        EXPECT_FALSE(logged.front().data()["error"].get<QString>().isEmpty());
        gateway.execute(QStringLiteral("DROP TRIGGER IF EXISTS inject"));
    }
}

TEST_F(SalesServiceTest, AReplayReturnsTheStoredSaleAndAChangedCartIsRefused)
{
    const QList<SaleItemInput> cart { salePiece(QStringLiteral("p1"), 2, 10.0),
                                      saleWeighed(QStringLiteral("p2"), 337, 12.99) };
    const SaleEntity first = sell(cart, QStringLiteral("cash"), 24.38, {}, QStringLiteral("k-1"));
    deliveredEvents();
    telemetry.entries.clear();
    const Footprint after = footprint();

    // Amounts of the replay do not matter; the goods do.
    const SaleEntity again
            = sell(cart, QStringLiteral("karma"), 1.0, QStringLiteral("c1"), QStringLiteral("k-1"));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.totalAmount, 24.38);
    EXPECT_EQ(again.items.size(), 2);

    QList<SaleItemInput> changed = cart;
    changed << salePiece(QStringLiteral("p3"), 1, 5.0);
    QList<SaleItemInput> reweighed = cart;
    reweighed[1] = saleWeighed(QStringLiteral("p2"), 338, 12.99);
    for (const auto &other : { changed, reweighed }) {
        try {
            sell(other, QStringLiteral("cash"), 100.0, {}, QStringLiteral("k-1"));
            ADD_FAILURE() << "a changed cart was swallowed by the stored sale";
        } catch (const StateError &error) {
            EXPECT_THAT(error.message().toStdString(), HasSubstr(first.id.toStdString()));
        }
    }
    EXPECT_EQ(footprint(), after);
    EXPECT_TRUE(deliveredEvents().isEmpty());
    EXPECT_TRUE(telemetry.named(QStringLiteral("sale_checkout")).empty());
}

TEST_F(SalesServiceTest, ALaterPaymentSettlesWhatIsStillOwed)
{
    struct Case
    {
        const char *name;
        double refundedToBalance;
        double amount;
        const char *status; // none: refused
        double paidAfter;
    };
    const QList<Case> cases {
        { "part of it", 0, 30.0, "partial", 50.0 },
        { "all of it", 0, 80.0, "completed", 100.0 },
        { "all but a kuruş", 0, 79.99, "completed", 99.99 },
        { "a kuruş too much", 0, 80.01, nullptr, 20.0 },
        { "the rest after a return to the balance", 30.0, 50.0, "completed", 70.0 },
        { "more than the rest after a return to the balance", 30.0, 50.01, nullptr, 20.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SaleEntity sale = sell({ salePiece(QStringLiteral("p1"), 4, 25.0) },
                                     QStringLiteral("karma"),
                                     20.0,
                                     QStringLiteral("c1"));
        if (c.refundedToBalance > 0) {
            Json refund = Json::object();
            refund["id"] = QString(QStringLiteral("r-") + sale.id);
            refund["sale_id"] = sale.id;
            refund["amount"] = c.refundedToBalance;
            refund["refund_method"] = "balance";
            refund["reason"] = "iade";
            refund["created_at"] = "2026-12-15T05:26:48.040Z";
            gateway.insert(QStringLiteral("refunds"), refund);
        }
        const qint64 ledgerBefore = count(QStringLiteral("financial_transactions"));
        if (c.status) {
            service.recordPayment(QStringLiteral("cash"), sale.id, std::nullopt, c.amount);
            EXPECT_EQ(count(QStringLiteral("financial_transactions")), ledgerBefore + 1);
        } else {
            EXPECT_ANY_THROW(
                    service.recordPayment(QStringLiteral("cash"), sale.id, std::nullopt, c.amount));
            EXPECT_EQ(count(QStringLiteral("financial_transactions")), ledgerBefore);
        }
        const SaleEntity stored = *sales.findById(sale.id);
        EXPECT_EQ(stored.status, QLatin1String(c.status ? c.status : "partial"));
        EXPECT_EQ(SafeMoney::toCents(stored.paidAmount), SafeMoney::toCents(c.paidAfter));
        EXPECT_EQ(stored.items.size(), 1);
    }

    EXPECT_THROW(service.recordPayment(
                         QStringLiteral("cash"), QStringLiteral("sale-none"), std::nullopt, 1.0),
                 SaleNotFoundException);
    for (double bad : { 0.0, -1.0, std::numeric_limits<double>::infinity() }) {
        try {
            service.recordPayment(
                    QStringLiteral("cash"), QStringLiteral("sale-none"), std::nullopt, bad);
            ADD_FAILURE() << bad;
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Ödeme tutarı sıfırdan büyük olmalıdır."));
        }
    }
}

} // namespace
} // namespace korvane::test
