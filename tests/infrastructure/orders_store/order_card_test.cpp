#include "infrastructure/orders_store/orders_store_fixture.h"

#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/payments/physical_card_payment_service.h"
#include "infrastructure/payments/terminal_payment_journal.h"
#include "platform/async/timer_source.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::IsEmpty;

// The real card payment service over the bridge terminal simulator, journaling in the shop's
// database; its reply limit runs on a manual timer source.
class OrderCardTest : public OrdersStoreTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
    }

    void useTerminal(const Json &script)
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(sim->port(), 0);
        card = std::make_shared<PhysicalCardPaymentService>(
                std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"),
                                                            sim->port(),
                                                            QStringLiteral("generic"),
                                                            QStringLiteral("vendor_sdk"),
                                                            timers),
                std::make_shared<TerminalPaymentJournal>(gatewayRef));
    }

    QCoro::Task<OrderEntity> takeByCard()
    {
        return commands.addOrderWithCard(
                card,
                newOrder(QStringLiteral("o1"), QStringLiteral("c1"), { orderLine("p1", 2, 25) }),
                { QStringLiteral("card"), 50 },
                50);
    }

    // The sale requests the simulator has read so far.
    int saleRequests()
    {
        int sales = 0;
        for (QString line = sim->nextLine(200); !line.isEmpty(); line = sim->nextLine(200))
            sales += line.contains(QStringLiteral("\"operation\":\"sale\"")) ? 1 : 0;
        return sales;
    }

    QStringList intents()
    {
        QStringList states;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT state FROM terminal_payment_intents ORDER BY rowid")))
            states << json::text(row, "state");
        return states;
    }

    static Json saleSteps(const QList<Json> &steps)
    {
        Json script = Json::object();
        script["sale"] = Json::array();
        for (const Json &step : steps)
            script["sale"].push_back(step);
        return script;
    }

    ManualTimerSource timers;
    std::unique_ptr<TerminalSimProcess> sim;
    std::shared_ptr<PhysicalCardPaymentService> card;
};

const Json kDecline = *json::parse(R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                                   R"("errorCode":"05","errorMessage":"İkinci çekim"}})");

TEST_F(OrderCardTest, AnApprovedCardIsStoredWithTheOrderAndCommitted)
{
    useTerminal(Json::object());
    const OrderEntity stored = awaitTask(takeByCard(), 10000);
    processEvents();
    EXPECT_EQ(stored.orderNumber, QStringLiteral("SP-000001"));
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    const Json intent = gateway.rawQuery(QStringLiteral("SELECT * FROM terminal_payment_intents"))
                                .at(0);
    EXPECT_EQ(json::text(intent, "idempotency_key"), QStringLiteral("order-card-o1"));
    EXPECT_EQ(json::text(intent, "context_id"), QStringLiteral("o1"));
    const Rows sale = ledgerRows(QStringLiteral("reference_id = 'o1' AND type = 'sale'"));
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_THAT(json::text(sale[0], "metadata").toStdString(), testing::HasSubstr("A1B2C3"));
    EXPECT_EQ(events, QStringList { QStringLiteral("orderCreated") });
    EXPECT_EQ(saleRequests(), 1);
}

// Nothing is stored unless the terminal approved, and nothing is announced.
TEST_F(OrderCardTest, ATerminalThatDoesNotApproveStoresNothing)
{
    const struct
    {
        const char *name;
        Json script;
        bool hangs;
        const char *failure;
        QStringList intents;
    } cases[] = {
        { "declined", saleSteps({ kDecline }), false, "POS_NOT_APPROVED", { "unreconciled" } },
        { "not ready",
          *json::parse(R"({"capabilities":[{"reply":{"vendor":"SIM","model":"Bridge",)"
                       R"("protocol":"vendor_sdk","paired":false,"saleSupported":true}}]})"),
          false, "POS_NOT_READY", {} },
        // The terminal may have charged: the row stays pending, so its key charges nothing more
        // until someone has read the terminal.
        { "hang", saleSteps({ Json { { "hold", true } } }), true, "POS_BRIDGE_FAILED",
          { "pending" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useTerminal(c.script);
        QCoro::Task<OrderEntity> task = takeByCard();
        if (c.hangs) {
            ASSERT_TRUE(waitUntil([&] { return sim->nextLine(100).contains(QStringLiteral("sale")); },
                                  10000));
            timers.advanceMs(TcpPaymentTerminalAdapter::kSaleReplyLimitMs);
        }
        try {
            awaitTask(std::move(task), 10000);
            ADD_FAILURE() << "stored";
        } catch (const HardwareFailure &failure) {
            EXPECT_EQ(failure.code(), QString::fromLatin1(c.failure));
        }
        processEvents();
        EXPECT_EQ(count(QStringLiteral("orders")), 0);
        EXPECT_EQ(count(QStringLiteral("financial_transactions")), 0);
        EXPECT_EQ(stock(QStringLiteral("p1")), 100);
        EXPECT_EQ(intents(), c.intents);
        EXPECT_THAT(events, IsEmpty());
        gateway.execute(QStringLiteral("DELETE FROM terminal_payment_intents"));
    }
}

// An approval whose order could not be stored is marked unreconciled; the retry under the same
// order id stores the order on that approval without charging the card again (the simulator
// would decline a second charge).
TEST_F(OrderCardTest, ARetryAfterAFailedStoreChargesOnce)
{
    useTerminal(saleSteps({ *json::parse(R"({"reply":{"decision":"Approved",)"
                                         R"("authorizationCode":"A1B2C3","errorCode":null,)"
                                         R"("errorMessage":null}})"),
                            kDecline }));
    setStock(QStringLiteral("p1"), 1);
    EXPECT_ANY_THROW(awaitTask(takeByCard(), 10000));
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    EXPECT_EQ(count(QStringLiteral("orders")), 0);

    setStock(QStringLiteral("p1"), 100);
    const OrderEntity stored = awaitTask(takeByCard(), 10000);
    EXPECT_EQ(stored.id, QStringLiteral("o1"));
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_EQ(stock(QStringLiteral("p1")), 98);
    EXPECT_EQ(saleRequests(), 1);
}

} // namespace
} // namespace korvane::test
