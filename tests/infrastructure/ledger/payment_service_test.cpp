#include "infrastructure/ledger/ledger_fixture.h"

#include "domain/events/collection_recorded_event.h"
#include "domain/events/event_publisher.h"
#include "domain/events/manual_debt_added_event.h"
#include "domain/events/transaction_event_scope.h"
#include "domain/models/row_fields.h"
#include "domain/services/credit_limit_exceeded_exception.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/sales/payment_service.h"
#include "support/captured_log.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::HasSubstr;

class PaymentServiceTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addCustomer(QStringLiteral("limited"), QStringLiteral("MEHMET"), {}, 1000.0);
        m_subscription = EventPublisher::instance().subscribe<DomainEvent>(
                [this](const DomainEvent &event) { m_events.push_back(toString(event.type())); });
        // Events of earlier tests still on their way are not this test's.
        processEvents();
        m_events.clear();
    }
    void TearDown() override
    {
        EventPublisher::instance().unsubscribe<DomainEvent>(m_subscription);
        LedgerDatabaseTest::TearDown();
    }

    // Gives the customer a balance through a ledger row, as the database would.
    void owe(const QString &customerId, double debt)
    {
        service.recordManualDebt(customerId, QString(), debt);
    }

    QStringList deliveredEvents()
    {
        processEvents();
        return std::exchange(m_events, {});
    }

    std::shared_ptr<SqliteCustomerRepository> customers
            = std::make_shared<SqliteCustomerRepository>(gatewayRef);
    std::shared_ptr<SqliteFinancialTransactionRepository> transactions
            = std::make_shared<SqliteFinancialTransactionRepository>(gatewayRef,
                                                                     QStringLiteral("kasa-1"));
    std::shared_ptr<AuditLogService> audit
            = std::make_shared<AuditLogService>(gatewayRef, [] { return std::nullopt; });
    PaymentService service { customers, transactions, EventPublisher::instance(), audit };

private:
    EventPublisher::SubscriptionId m_subscription = 0;
    QStringList m_events;
};

// One row per operation, each run inside a caller's transaction: the ledger row it writes, how
// the balance moves, which events reach the bus (only after the commit) and the outbox entry.
TEST_F(PaymentServiceTest, EachOperationPostsOneRowMovesTheBalanceAndPublishesAfterCommit)
{
    Json meta = Json::object({ { "reference_type", "order" } });
    const struct
    {
        const char *name;
        std::function<void(PaymentService &)> run;
        const char *prefix;
        const char *type;
        double amount, paid, debt;
        std::optional<QString> reference;
        const char *method;
        double balanceChange;
        QStringList events;
    } cases[] = {
        { "sale on account",
          [](PaymentService &s) {
              s.processSalePayment("c1", "debt", "sale-1", std::nullopt, 0, 120);
          },
          "trans",
          "sale",
          120,
          0,
          120,
          "sale-1",
          "debt",
          -120,
          {} },
        { "sale paid in part",
          [&](PaymentService &s) { s.processSalePayment("c1", "karma", "sale-2", meta, 40, 100); },
          "trans",
          "sale",
          100,
          40,
          60,
          "sale-2",
          "karma",
          -60,
          { "EventType.paymentAdded" } },
        { "cash sale without customer",
          [](PaymentService &s) {
              s.processSalePayment("", "cash", "sale-3", std::nullopt, 10.004, 10.01);
          },
          "trans",
          "sale",
          10.01,
          10.004,
          0.006,
          "sale-3",
          "cash",
          -0.006,
          { "EventType.paymentAdded" } },
        { "later payment of the exact rest",
          [](PaymentService &s) {
              s.recordPartialPayment("c1", "cash", "sale-4", Json::object(), 50.20, 25.10, 75.30);
          },
          "trans",
          "payment",
          50.20,
          50.20,
          0,
          "sale-4",
          "cash",
          50.20,
          { "EventType.paymentAdded" } },
        { "collection",
          [](PaymentService &s) {
              s.recordCollection("c1", "card", QStringLiteral("elden"), std::nullopt, 30);
          },
          "trans-coll",
          "collection",
          30,
          30,
          0,
          std::nullopt,
          "card",
          30,
          { "EventType.paymentAdded", "EventType.collectionRecorded" } },
        { "manual debt",
          [](PaymentService &s) { s.recordManualDebt("c1", "  defter  ", 45.5); },
          "trans-debt",
          "manual_debt",
          45.5,
          0,
          45.5,
          std::nullopt,
          "cash",
          -45.5,
          { "EventType.debtCreated" } },
        { "refund to the balance",
          [](PaymentService &s) { s.processRefund("c1", "balance", "sale-5", 12.5); },
          "trans-refund",
          "refund",
          12.5,
          0,
          0,
          "refund-sale-5",
          "balance",
          12.5,
          {} },
        { "refund in cash",
          [](PaymentService &s) {
              s.processRefund("c1", "cash", "sale-6", 8, QStringLiteral(" rf-9 "));
          },
          "trans-refund",
          "refund",
          8,
          8,
          0,
          "rf-9",
          "cash",
          0,
          {} },
        { "cancellation",
          [](PaymentService &s) { s.processSaleCancellation("c1", "sale-7", 30, 100); },
          "trans-cancel",
          "cancellation",
          100,
          30,
          70,
          "sale-7",
          "cash",
          70,
          {} },
        { "order revision without a sale row",
          [](PaymentService &s) { s.reviseOrderPayment("c1", "ord-1", 50, 100); },
          "trans-order-sale",
          "sale",
          100,
          50,
          50,
          "ord-1",
          "cash",
          -50,
          {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const double before = balance(c.name == std::string("cash sale without customer")
                                              ? QString()
                                              : QStringLiteral("c1"));
        const qint64 rowsBefore = count(QStringLiteral("financial_transactions"));
        gateway.transaction([&] {
            c.run(service);
            // Held by the transaction, none delivered yet.
            EXPECT_EQ(TransactionEventScope::current()->held().size(), c.events.size());
        });
        EXPECT_EQ(deliveredEvents(), c.events);

        ASSERT_EQ(count(QStringLiteral("financial_transactions")), rowsBefore + 1);
        const Json row = gateway.rawQuery(QStringLiteral("SELECT * FROM financial_transactions "
                                                         "ORDER BY rowid DESC LIMIT 1"))
                                 .at(0);
        const QString id = row["id"].get<QString>();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QString::fromLatin1(c.prefix)
                                       + QStringLiteral("-\\d{20}$"))
                            .match(id)
                            .hasMatch())
                << id;
        EXPECT_EQ(row["type"], c.type);
        EXPECT_NEAR(row["amount"].get<double>(), c.amount, 1e-9);
        EXPECT_NEAR(row["paid_amount"].get<double>(), c.paid, 1e-9);
        EXPECT_NEAR(row["debt_amount"].get<double>(), c.debt, 1e-9);
        EXPECT_EQ(row["reference_id"], row::optionalJson(c.reference));
        EXPECT_EQ(row["payment_method"], c.method);
        EXPECT_EQ(row["logical_clock"], rowsBefore + 1);
        const QString customer = row["customer_id"].get<QString>();
        EXPECT_NEAR(balance(customer) - before, c.balanceChange, 1e-9);
        EXPECT_EQ(outbox().back(), "financial_transaction " + id + " UPSERT");
    }

    // What the metadata of the rows holds.
    const auto metadataOf = [&](const char *type) {
        return *json::parse(
                ledgerRows(QStringLiteral("type = ? AND metadata IS NOT NULL"), { type })
                        .back()["metadata"]
                        .get<std::string>());
    };
    EXPECT_EQ(metadataOf("collection"), Json::object({ { "notes", "elden" } }));
    EXPECT_EQ(metadataOf("manual_debt"),
              Json::object({ { "source", "customer_screen" }, { "notes", "defter" } }));
    EXPECT_EQ(metadataOf("sale"), Json::object({ { "origin", "order" } }));
    EXPECT_TRUE(ledgerRows(QStringLiteral("type = 'payment'")).at(0)["metadata"].is_null());
    // The cancellation is audited.
    const Rows audits = gateway.rawQuery(QStringLiteral("SELECT action, details FROM audit_logs"));
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0]["action"], "sale_cancelled");
    EXPECT_EQ(audits[0]["details"],
              R"({"saleId":"sale-7","customerId":"c1","totalAmount":100.0,"paidAmount":30.0})");
}

TEST_F(PaymentServiceTest, TheCollectionEventCarriesTheDebtLeftAfterIt)
{
    owe(QStringLiteral("c1"), 100);
    deliveredEvents();
    std::vector<double> remaining;
    const auto id = EventPublisher::instance().subscribe<CollectionRecordedEvent>(
            [&](const CollectionRecordedEvent &e) { remaining.push_back(e.remainingDebt()); });
    service.recordCollection(
            QStringLiteral("c1"), QStringLiteral("cash"), std::nullopt, std::nullopt, 40);
    service.recordCollection(
            QStringLiteral("c1"), QStringLiteral("cash"), std::nullopt, std::nullopt, 80);
    owe(QStringLiteral("c1"), 50);
    // 29 is left, but the balance can no longer be read (a temporary view without its columns
    // hides the table from the repository, not from the ledger triggers): the event says none.
    CapturedLog log;
    gateway.rawUpdate(QStringLiteral("CREATE TEMP VIEW customers AS SELECT 1 AS unreadable"));
    service.recordCollection(QStringLiteral("c1"),
                             QStringLiteral("cash"),
                             QStringLiteral("a"),
                             Json::object({ { "notes", "b" }, { "source", "x" } }),
                             1);
    processEvents();
    EventPublisher::instance().unsubscribe<CollectionRecordedEvent>(id);
    EXPECT_EQ(remaining, (std::vector<double> { 60, 0, 0 }));
    EXPECT_EQ(CapturedLog::startingWith(
                      QStringLiteral("[PaymentService] Müşteri bakiye sorgulama hatası: "))
                      .size(),
              1);
    // A "notes" of the metadata wins over the notes argument.
    EXPECT_EQ(*json::parse(ledgerRows().back()["metadata"].get<std::string>()),
              Json::object({ { "notes", "b" }, { "source", "x" } }));
}

TEST_F(PaymentServiceTest, CreditLimitRefusesOnlyWhatGoesPastItAndWritesNothing)
{
    const struct
    {
        double balanceDebt; // owed before (negative: a credit)
        double newDebt;
        bool refused;
        double projected;
    } cases[] = {
        { 900, 100, false, 1000 }, { 900, 100.02, true, 1000.02 }, { 900, 100.01, true, 1000.01 },
        { -50, 120, false, 70 },   { -50, 1050, false, 1000 },     { -50, 1050.05, true, 1000.05 },
        { 0, 1000, false, 1000 },
    };
    int sale = 0;
    for (const auto &c : cases) {
        const QString customer = QStringLiteral("lim-%1").arg(++sale);
        addCustomer(customer, QStringLiteral("MEHMET"), {}, 1000.0);
        if (c.balanceDebt > 0)
            owe(customer, c.balanceDebt);
        else if (c.balanceDebt < 0)
            service.recordCollection(
                    customer, QStringLiteral("cash"), std::nullopt, std::nullopt, -c.balanceDebt);
        const qint64 rows = count(QStringLiteral("financial_transactions"));
        const QString saleId = QStringLiteral("s-%1").arg(sale);
        if (c.refused) {
            try {
                service.processSalePayment(
                        customer, QStringLiteral("debt"), saleId, std::nullopt, 0, c.newDebt);
                ADD_FAILURE() << "not refused: " << c.newDebt;
            } catch (const CreditLimitExceededException &e) {
                EXPECT_NEAR(e.projectedDebt(), c.projected, 1e-9);
                EXPECT_EQ(
                        e.message(),
                        QStringLiteral("Kredi limiti aşıldı: MEHMET için tanımlı limit 1000.00 ₺, "
                                       "işlem sonrası borç %1 ₺ olacaktır.")
                                .arg(c.projected, 0, 'f', 2));
            }
            EXPECT_EQ(count(QStringLiteral("financial_transactions")), rows);
        } else {
            EXPECT_NO_THROW(service.processSalePayment(
                    customer, QStringLiteral("debt"), saleId, std::nullopt, 0, c.newDebt))
                    << c.newDebt;
            EXPECT_EQ(count(QStringLiteral("financial_transactions")), rows + 1);
        }
    }
    // No limit, or a limit of 0, takes any debt.
    addCustomer(QStringLiteral("zero"), QStringLiteral("ALİ"), {}, 0.0);
    EXPECT_NO_THROW(service.processSalePayment(QStringLiteral("zero"),
                                               QStringLiteral("debt"),
                                               QStringLiteral("s-z"),
                                               std::nullopt,
                                               0,
                                               1e6));
    EXPECT_NO_THROW(service.processSalePayment(QStringLiteral("c1"),
                                               QStringLiteral("debt"),
                                               QStringLiteral("s-c1"),
                                               std::nullopt,
                                               0,
                                               1e6));
}

TEST_F(PaymentServiceTest, ArepeatedReferenceWritesOnceAndBadInputWritesNothing)
{
    const auto rows = [&] {
        return count(QStringLiteral("financial_transactions"));
    };
    const struct
    {
        const char *name;
        std::function<void()> twice;
        qint64 expectedRows;
    } duplicates[] = {
        { "sale",
          [&] { service.processSalePayment("c1", "cash", "sale-1", std::nullopt, 5, 5); },
          1 },
        { "refund", [&] { service.processRefund("c1", "cash", "sale-1", 5); }, 1 },
        { "refund by id",
          [&] { service.processRefund("c1", "balance", "sale-1", 5, QStringLiteral("rf")); },
          1 },
        { "cancellation", [&] { service.processSaleCancellation("c1", "sale-1", 5, 5); }, 1 },
        { "zero refund", [&] { service.processRefund("c1", "cash", "sale-9", 0); }, 0 },
        { "NaN refund", [&] { service.processRefund("c1", "cash", "sale-9", std::nan("")); }, 0 },
    };
    for (const auto &d : duplicates) {
        const qint64 before = rows();
        d.twice();
        d.twice();
        EXPECT_EQ(rows() - before, d.expectedRows) << d.name;
    }
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 1);
    // An order-revision cancellation does not count as the sale's cancellation.
    ledger.create([] {
        FinancialTransactionEntity row;
        row.id = QStringLiteral("rev-cancel");
        row.type = QStringLiteral("cancellation");
        row.customerId = QStringLiteral("c1");
        row.amount = 1;
        row.referenceId = QStringLiteral("ord-2");
        row.metadata = Json::object({ { "reason", "order_revision" } });
        row.createdAt = QDateTime::currentDateTime();
        return row;
    }());
    service.processSaleCancellation(QStringLiteral("c1"), QStringLiteral("ord-2"), 0, 10);
    EXPECT_EQ(ledgerRows(QStringLiteral("reference_id = 'ord-2'")).size(), 2u);

    const struct
    {
        const char *name;
        std::function<void()> run;
        const char *message;
    } refused[] = {
        { "negative total",
          [&] { service.processSalePayment("c1", "cash", "x", std::nullopt, 0, -1); },
          "Invalid argument (totalAmount): -1.0" },
        { "paid above total",
          [&] { service.processSalePayment("c1", "cash", "x", std::nullopt, 10.01, 10); },
          "Invalid argument (paidAmount): 10.01" },
        { "debt without customer",
          [&] { service.processSalePayment(" ", "debt", "x", std::nullopt, 0, 10); },
          "Borç/veresiye kalan satışlar için müşteri seçilmesi zorunludur." },
        { "zero payment",
          [&] { service.recordPartialPayment("c1", "cash", "x", std::nullopt, 0, 0, 10); },
          "Invalid argument (amount): 0.0" },
        { "payment a kuruş too much",
          [&] {
              service.recordPartialPayment("c1", "cash", "x", std::nullopt, 50.21, 25.10, 75.30);
          },
          "Ödeme satışın kalan tutarını aşamaz." },
        { "negative paid so far",
          [&] { service.recordPartialPayment("c1", "cash", "x", std::nullopt, 1, -1, 75.30); },
          "Ödeme satışın kalan tutarını aşamaz." },
        { "zero debt",
          [&] { service.recordManualDebt("c1", "", 0); },
          "Borç tutarı sıfırdan büyük olmalıdır." },
        { "infinite debt",
          [&] { service.recordManualDebt("c1", "", INFINITY); },
          "Borç tutarı sıfırdan büyük olmalıdır." },
    };
    const qint64 before = rows();
    for (const auto &r : refused) {
        try {
            r.run();
            ADD_FAILURE() << "not refused: " << r.name;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message)) << r.name;
        }
    }
    EXPECT_EQ(rows(), before);
}

TEST_F(PaymentServiceTest, AFailedSaleTransactionLeavesNoRowNoOutboxAndNoEvent)
{
    deliveredEvents();
    const QStringList outboxBefore = outbox();
    EXPECT_THROW(gateway.transaction([&] {
        service.processSalePayment(QStringLiteral("c1"),
                                   QStringLiteral("karma"),
                                   QStringLiteral("sale-1"),
                                   std::nullopt,
                                   10,
                                   50);
        // The next step of the sale fails: a ledger row for a customer that does not exist.
        service.recordPartialPayment(QStringLiteral("nobody"),
                                     QStringLiteral("cash"),
                                     QStringLiteral("sale-1"),
                                     std::nullopt,
                                     5,
                                     10,
                                     50);
    }),
                 std::exception);
    EXPECT_TRUE(ledgerRows().empty());
    EXPECT_EQ(outbox(), outboxBefore);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), 0);
    EXPECT_TRUE(deliveredEvents().isEmpty());
}

TEST_F(PaymentServiceTest, ARevisedOrderSupersedesItsSaleRowNetOfSeparatePayments)
{
    service.processSalePayment(QStringLiteral("c1"),
                               QStringLiteral("debt"),
                               QStringLiteral("ord-1"),
                               std::nullopt,
                               20,
                               100);
    service.recordPartialPayment(QStringLiteral("c1"),
                                 QStringLiteral("cash"),
                                 QStringLiteral("ord-1"),
                                 std::nullopt,
                                 30,
                                 20,
                                 100);
    ASSERT_DOUBLE_EQ(balance(QStringLiteral("c1")), -50);

    // 50 paid in all, 30 of them separately: the sale row now holds 20 paid and a debt of 80.
    service.reviseOrderPayment(QStringLiteral("c1"), QStringLiteral("ord-1"), 50, 100);
    const auto live = ledger.getByReferenceId(QStringLiteral("ord-1"));
    ASSERT_EQ(live.size(), 2);
    const auto &sale = live[0].type == QLatin1String("sale") ? live[0] : live[1];
    EXPECT_TRUE(sale.id.startsWith(QStringLiteral("trans-rev-ord-1-")));
    EXPECT_DOUBLE_EQ(sale.paidAmount, 20);
    EXPECT_DOUBLE_EQ(sale.debtAmount, 80);
    // −80 from the revised sale row, +30 from the separate payment.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -50);
}

} // namespace
} // namespace korvane::test
