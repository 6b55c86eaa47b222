#include "sale_completion_fixture.h"

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/services/physical_card_payment_service.h"
#include "infrastructure/services/terminal_payment_journal.h"
#include "platform/async/timer_source.h"

namespace korvane::test {
namespace {

// The real card payment service over the bridge terminal simulator, journaling in the shop's
// database; its reply limits run on a manual timer source.
class SaleCompletionTerminalTest : public SaleCompletionTest
{
protected:
    void useTerminal(const Json &script = Json::object())
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(sim->port(), 0);
        start(std::make_shared<PhysicalCardPaymentService>(
                std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"),
                                                            sim->port(),
                                                            QStringLiteral("generic"),
                                                            QStringLiteral("vendor_sdk"),
                                                            timers),
                std::make_shared<TerminalPaymentJournal>(std::make_shared<DbGatewayImpl>(database))));
        configureTerminal(sim->port());
    }

    // The next request the simulator read whose operation is `operation`.
    bool requested(const char *operation)
    {
        for (QString line = sim->nextLine(); !line.isEmpty(); line = sim->nextLine())
            if (line.contains(QStringLiteral("\"operation\":\"%1\"").arg(QLatin1String(operation))))
                return true;
        return false;
    }

    void payByCard()
    {
        fillCart();
        flow->setPaymentMethod(QStringLiteral("card"));
    }

    // Declined sale answers: what the terminal would say to a second charge.
    static Json approveOnceThenDecline()
    {
        Json script = Json::object();
        script["sale"] = Json::array(
                { Json::parse(R"({"reply":{"decision":"Approved","authorizationCode":"A1B2C3",)"
                              R"("errorCode":null,"errorMessage":null}})"),
                  Json::parse(R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                              R"("errorCode":"05","errorMessage":"İkinci çekim"}})") });
        return script;
    }

    ManualTimerSource timers;
    std::unique_ptr<TerminalSimProcess> sim;
};

TEST_F(SaleCompletionTerminalTest, AnApprovedCardIsRecordedWithTheTerminalsFiguresAndCommitted)
{
    useTerminal(approveOnceThenDecline());
    payByCard();
    const QString key = flow->state().idempotencyKey;
    submit();
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u) << notices().join('|').toStdString();
    EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
    const Json intent = gateway.rawQuery(QStringLiteral("SELECT * FROM terminal_payment_intents"))
                                .at(0);
    EXPECT_EQ(json::text(intent, "idempotency_key"), key);
    EXPECT_EQ(json::text(intent, "state"), QStringLiteral("committed"));
    EXPECT_EQ(json::text(intent, "context_id"), json::text(stored[0], "id"));
    bool found = false;
    for (const Json &row : ledgerRows(QStringLiteral("reference_id = ?"), { stored[0]["id"] })) {
        const QString metadata = json::text(row, "metadata");
        if (metadata.contains(QStringLiteral("terminal_authorization_code"))) {
            found = true;
            EXPECT_TRUE(metadata.contains(QStringLiteral("A1B2C3")));
            EXPECT_TRUE(metadata.contains(json::text(intent, "id")));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
}

TEST_F(SaleCompletionTerminalTest, ATerminalThatDoesNotApproveLeavesTheCartAsItWas)
{
    struct Case
    {
        const char *name;
        Json saleStep;
        bool timesOut;
        QString notice;
    };
    const Case cases[] = {
        { "declined",
          Json::parse(R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                      R"("errorCode":"51","errorMessage":"Yetersiz bakiye"}})"),
          false, QStringLiteral("Kart satışı tamamlanmadı: POS_NOT_APPROVED: Yetersiz bakiye") },
        { "dropped connection", Json::parse(R"({"close":true})"), false,
          QStringLiteral("Kart satışı tamamlanmadı: POS_BRIDGE_FAILED: ") },
        { "time-out", Json::parse(R"({"hold":true})"), true,
          QStringLiteral("Kart satışı tamamlanmadı: POS_BRIDGE_FAILED: POS köprüsüyle iletişim "
                         "kurulamadı: yanıt 90 saniye içinde gelmedi") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json script = Json::object();
        script["sale"] = Json::array({ c.saleStep });
        useTerminal(script);
        payByCard();
        const SalesFlowState before = flow->state();
        completion->submitSale();
        ASSERT_TRUE(requested("sale"));
        if (c.timesOut)
            timers.advanceMs(TcpPaymentTerminalAdapter::kSaleReplyLimitMs);
        ASSERT_TRUE(waitUntil([&] { return !completion->isRunning(); }, 10000));
        processEvents();
        ASSERT_FALSE(notices().isEmpty());
        EXPECT_TRUE(notices().last().startsWith(c.notice)) << notices().last().toStdString();
        EXPECT_TRUE(sales().empty());
        EXPECT_EQ(flow->state().status, SalesFlowStatus::paymentPending);
        EXPECT_EQ(flow->state().idempotencyKey, before.idempotencyKey);
        EXPECT_EQ(flow->state().cartQuantities.size(), 1);
        EXPECT_FALSE(flow->state().isSubmitting);
        EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
        flow->clearCart();
        gateway.execute(QStringLiteral("DELETE FROM terminal_payment_intents"));
    }
}

TEST_F(SaleCompletionTerminalTest, ARetryAfterAFailedRecordingUsesTheApprovalAlreadyTaken)
{
    // A second charge would be declined, so a retry that reached the terminal would record nothing.
    useTerminal(approveOnceThenDecline());
    payByCard();
    const QString key = flow->state().idempotencyKey;
    refuseSales(true);
    submit();
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    EXPECT_EQ(flow->state().status, SalesFlowStatus::failed);

    refuseSales(false);
    submit();
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u) << notices().join('|').toStdString();
    EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_TRUE(notices().contains(QStringLiteral("Satış kaydedildi (₺150.00)")));
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);

}

TEST_F(SaleCompletionTerminalTest, ACrashBetweenTheSaleAndItsCommitIsSettledWithoutASecondCharge)
{
    useTerminal(approveOnceThenDecline());
    payByCard();
    const QString key = flow->state().idempotencyKey;
    const AuthorizedCardPayment approval = awaitTask(cardService->authorize(key, 150));
    flow->setSubmitting(true);
    ASSERT_TRUE(box->read(salesControllerProvider)
                        ->createSale({}, key,
                                     { SaleItemInput { .productId = QStringLiteral("p1"),
                                                       .productName = QStringLiteral("Çay"),
                                                       .quantity = 2,
                                                       .saleQuantity = 2,
                                                       .unitPrice = 75 } },
                                     QStringLiteral("card"), approval.ledgerMetadata(), 0, 150));
    start(); // the program died here: the cart comes back failed, the approval uncommitted
    ASSERT_EQ(flow->state().status, SalesFlowStatus::failed);
    ASSERT_EQ(intents(), QStringList { QStringLiteral("authorized") });

    submit();
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_TRUE(notices().contains(QStringLiteral("Satış kaydedildi (₺150.00)")))
            << notices().join('|').toStdString();
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
}

} // namespace
} // namespace korvane::test
