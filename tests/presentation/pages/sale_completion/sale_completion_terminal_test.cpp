#include "sale_completion_fixture.h"

#include "presentation/pages/sales/sale_completion_rules.h"

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "hardware/card_terminal/card_terminal_support.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/payments/physical_card_payment_service.h"
#include "infrastructure/payments/terminal_payment_journal.h"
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
        simLines.clear();
        ASSERT_GT(sim->port(), 0);
        start(std::make_shared<PhysicalCardPaymentService>(
                std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"),
                                                            sim->port(),
                                                            QStringLiteral("generic"),
                                                            QStringLiteral("vendor_sdk"),
                                                            timers),
                std::make_shared<TerminalPaymentJournal>(std::make_shared<DbGatewayImpl>(database)),
                cashier));
        configureTerminal(sim->port());
    }

    // The requests of `operation` the simulator has read so far, once at least `atLeast` came.
    QStringList requests(const char *operation, int atLeast = 0)
    {
        const QString tag = QStringLiteral("\"operation\":\"%1\"").arg(QLatin1String(operation));
        QStringList found;
        waitUntil([&] {
            for (QString line = sim->nextLine(50); !line.isEmpty(); line = sim->nextLine(50))
                simLines << line;
            found = simLines.filter(tag);
            return found.size() >= atLeast;
        });
        return found;
    }

    // The transaction id of the `index`th sale the terminal was asked for.
    QString saleTransactionId(int index)
    {
        const QString line = requests("sale", index + 1).value(index);
        const std::optional<Json> request
                = json::parse(line.section(QLatin1Char(' '), 1).toUtf8());
        return request ? json::text(*request, "transactionId") : QString();
    }

    Json intent() { return gateway.rawQuery(QStringLiteral("SELECT * FROM terminal_payment_intents")).at(0); }

    // The terminal data stored with the sale's ledger row.
    Json cardLedgerMetadata(const Json &sale)
    {
        for (const Json &row : ledgerRows(QStringLiteral("reference_id = ?"), { sale["id"] }))
            if (storedMetadata(row).contains("terminal_transaction_id"))
                return storedMetadata(row);
        return Json();
    }

    // Presses "Tamamla" and waits until the terminal was asked for sale number `sale` (from 1);
    // when `runOut`, the bridge's reply limit then passes.
    void submitAndWaitForTheTerminal(int sale, bool runOut)
    {
        completion->submitSale();
        ASSERT_EQ(requests("sale", sale).size(), sale);
        if (runOut)
            timers.advanceMs(TcpPaymentTerminalAdapter::kSaleReplyLimitMs);
        ASSERT_TRUE(waitUntil([&] { return !completion->isRunning(); }, 10000));
        processEvents();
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
    QStringList simLines;
    std::shared_ptr<CashierAtTheTerminal> cashier = std::make_shared<CashierAtTheTerminal>();
};

Json declinedStep(const char *message)
{
    return Json { { "reply",
                    Json { { "decision", "Declined" },
                           { "authorizationCode", nullptr },
                           { "errorCode", "51" },
                           { "errorMessage", message } } } };
}

Json approvedStep(const char *code)
{
    return Json { { "reply",
                    Json { { "decision", "Approved" },
                           { "authorizationCode", code },
                           { "errorCode", nullptr },
                           { "errorMessage", nullptr } } } };
}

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

TEST_F(SaleCompletionTerminalTest, ATerminalThatDoesNotApproveLeavesTheCartFailedWithItsLines)
{
    struct Case
    {
        const char *name;
        Json saleStep;
        bool timesOut;
        QString notice;
        QString intent; // "pending" while the card may have been charged
    };
    const Case cases[] = {
        { "declined", declinedStep("Yetersiz bakiye"), false,
          QStringLiteral("Kart satışı tamamlanmadı: POS_NOT_APPROVED: Yetersiz bakiye"),
          QStringLiteral("unreconciled") },
        { "dropped connection", Json::parse(R"({"close":true})"), false,
          QStringLiteral("Kart satışı tamamlanmadı: POS_BRIDGE_FAILED: "),
          QStringLiteral("pending") },
        { "time-out", Json::parse(R"({"hold":true})"), true,
          QStringLiteral("Kart satışı tamamlanmadı: POS_BRIDGE_FAILED: POS köprüsüyle iletişim "
                         "kurulamadı: yanıt 90 saniye içinde gelmedi"),
          QStringLiteral("pending") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json script = Json::object();
        script["sale"] = Json::array({ c.saleStep });
        useTerminal(script);
        payByCard();
        const SalesFlowState before = flow->state();
        submitAndWaitForTheTerminal(1, c.timesOut);
        ASSERT_FALSE(notices().isEmpty());
        EXPECT_TRUE(notices().last().startsWith(c.notice)) << notices().last().toStdString();
        EXPECT_TRUE(sales().empty());
        // Open again under the key the terminal was given: for another try, and for a change
        // once the card cannot have been charged.
        EXPECT_EQ(flow->state().status, SalesFlowStatus::failed);
        EXPECT_EQ(flow->state().idempotencyKey, before.idempotencyKey);
        EXPECT_EQ(flow->state().cartQuantities.size(), 1);
        EXPECT_FALSE(flow->state().isSubmitting);
        EXPECT_EQ(intents(), QStringList { c.intent });
        flow->clearCart();
        gateway.execute(QStringLiteral("DELETE FROM terminal_payment_intents"));
    }
}

// A card declined for the whole cart, one line taken off, the rest approved and its recording
// refused once: the journal holds what was approved, so the retry records it without a charge.
TEST_F(SaleCompletionTerminalTest, ACardApprovedAfterTheCartChangedIsJournaledForWhatWasCharged)
{
    Json script = Json::object();
    script["sale"] = Json::array({ declinedStep("Yetersiz bakiye"), approvedStep("A75"),
                                   declinedStep("İkinci çekim") });
    useTerminal(script);
    payByCard();
    const QString key = flow->state().idempotencyKey;
    submitAndWaitForTheTerminal(1, false);
    ASSERT_TRUE(sales().empty());
    const QString declinedTransaction = json::text(intent(), "terminal_transaction_id");

    flow->removeFromCart(product(QStringLiteral("p1")));
    ASSERT_DOUBLE_EQ(flow->state().total(), 75);
    ASSERT_EQ(flow->state().idempotencyKey, key);
    refuseSales(true);
    submitAndWaitForTheTerminal(2, false);
    ASSERT_TRUE(sales().empty());
    Json row = intent();
    EXPECT_EQ(row["state"], "unreconciled");
    EXPECT_EQ(row["amount"], 75.0);
    EXPECT_EQ(json::text(row, "terminal_transaction_id"), saleTransactionId(1));
    EXPECT_NE(json::text(row, "terminal_transaction_id"), declinedTransaction);

    refuseSales(false);
    submit();
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u) << notices().join('|').toStdString();
    EXPECT_DOUBLE_EQ(stored[0]["total_amount"].get<double>(), 75);
    EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
    EXPECT_EQ(requests("sale").size(), 2) << "no charge for the retry";
    row = intent();
    EXPECT_EQ(row["state"], "committed");
    EXPECT_EQ(row["amount"], 75.0);
    const Json ledger = cardLedgerMetadata(stored[0]);
    EXPECT_EQ(ledger["terminal_transaction_id"], row["terminal_transaction_id"]);
    EXPECT_EQ(ledger["terminal_journal_id"], row["id"]);
    EXPECT_EQ(ledger["terminal_authorization_code"], "A75");
}

// The terminal's answer never came, or came too late, or decided nothing: the retry charges only
// once the cashier has read the terminal's display, and the answer stays in the journal.
TEST_F(SaleCompletionTerminalTest, AnUndecidedCardIsSettledByTheCashiersWordBeforeAnyNewCharge)
{
    struct Case
    {
        const char *name;
        Json firstStep;
        bool runOut; // the bridge's reply limit passes while the terminal is silent
        std::optional<bool> cashierSays;
        int charges; // sale requests the terminal saw in all
        const char *code; // the authorisation the sale is recorded with; empty: no sale
    };
    const Json late = Json::parse(R"({"delayMs":1500,"reply":{"decision":"Approved",)"
                                  R"("authorizationCode":"LATE1","errorCode":null,)"
                                  R"("errorMessage":null}})");
    const Json undecided = Json::parse(R"({"reply":{"decision":"Pending","authorizationCode":)"
                                       R"(null,"errorCode":null,"errorMessage":null}})");
    const Case cases[] = {
        { "time-out, charged", Json { { "hold", true } }, true, true, 1, "" },
        { "late approval, charged", late, true, true, 1, "" },
        { "undecided answer, not charged", undecided, false, false, 2, "A2" },
        { "time-out, no answer", Json { { "hold", true } }, true, std::nullopt, 1, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json script = Json::object();
        script["sale"] = Json::array({ c.firstStep, approvedStep("A2") });
        useTerminal(script);
        cashier->answer = c.cashierSays;
        cashier->asked.clear();
        payByCard();
        const QString key = flow->state().idempotencyKey;
        const size_t earlier = sales().size();
        submitAndWaitForTheTerminal(1, c.runOut);
        ASSERT_EQ(sales().size(), earlier);
        EXPECT_EQ(intents(), QStringList { QStringLiteral("pending") });
        EXPECT_TRUE(cashier->asked.empty());

        submit();
        ASSERT_EQ(cashier->asked.size(), 1u);
        EXPECT_EQ(cashier->asked[0].amount, 150);
        EXPECT_EQ(cashier->asked[0].idempotencyKey, key);
        EXPECT_EQ(requests("sale", c.charges).size(), c.charges);
        Rows stored = sales();
        stored.erase(stored.begin(), stored.begin() + std::ptrdiff_t(earlier));
        if (!c.code) {
            EXPECT_TRUE(stored.empty());
            EXPECT_EQ(intents(), QStringList { QStringLiteral("pending") });
            EXPECT_TRUE(notices().last().startsWith(
                    QStringLiteral("Kart satışı tamamlanmadı: POS_RESULT_UNKNOWN: ")))
                    << notices().last().toStdString();
            EXPECT_EQ(flow->state().idempotencyKey, key);
        } else {
            ASSERT_EQ(stored.size(), 1u) << notices().join('|').toStdString();
            EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
            const Json row = intent();
            EXPECT_EQ(row["state"], "committed");
            EXPECT_EQ(row["authorization_code"], c.code);
            EXPECT_TRUE(json::text(row, "error_message")
                                .endsWith(*c.cashierSays
                                                  ? QStringLiteral("kartın çekildiğini doğruladı.")
                                                  : QStringLiteral("kartın çekilmediğini doğruladı.")))
                    << json::text(row, "error_message").toStdString();
            const Json ledger = cardLedgerMetadata(stored[0]);
            EXPECT_EQ(ledger["terminal_transaction_id"], row["terminal_transaction_id"]);
            EXPECT_EQ(ledger["terminal_authorization_code"], c.code);
            EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
        }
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
    recordTwoTeas(key, QStringLiteral("card"), approval.ledgerMetadata());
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

// The program died after the terminal approved the card: before the sale was recorded, or after
// it but before the approval was marked as the sale's. The cart that comes back is what the card
// paid for, so it cannot change until it is recorded: sent as it is, it is recorded (or found
// recorded) against that approval, with no second charge.
TEST_F(SaleCompletionTerminalTest, ACartWhoseCardWasChargedStaysAsItWasUntilItsSaleIsRecorded)
{
    for (const bool recorded : { false, true }) {
        SCOPED_TRACE(recorded ? "killed before the commit" : "killed before the sale");
        useTerminal(approveOnceThenDecline());
        payByCard();
        const QString key = flow->state().idempotencyKey;
        flow->setSubmitting(true);
        const AuthorizedCardPayment approval = awaitTask(cardService->authorize(key, 150));
        if (recorded)
            recordTwoTeas(key, QStringLiteral("card"), approval.ledgerMetadata());
        start();
        ASSERT_EQ(flow->state().status, SalesFlowStatus::failed);
        ASSERT_EQ(intents(), QStringList { QStringLiteral("authorized") });

        const SalesFlowState restored = flow->state();
        const auto refused = [&](const char *what, const std::function<void()> &change) {
            SCOPED_TRACE(what);
            try {
                change();
                ADD_FAILURE() << "the change was made";
            } catch (const StateError &error) {
                EXPECT_TRUE(error.message().contains(QStringLiteral("değiştirilemez")))
                        << error.message().toStdString();
            }
            EXPECT_EQ(flow->state().cartQuantities.entries(), restored.cartQuantities.entries());
            EXPECT_EQ(flow->state().paymentMethod, restored.paymentMethod);
            EXPECT_EQ(flow->state().total(), restored.total());
        };
        refused("one more", [&] { flow->addToCart(product(QStringLiteral("p2"))); });
        refused("fewer", [&] { flow->updateQuantity(product(QStringLiteral("p1")), 1); });
        refused("a discount", [&] { flow->setDiscount(10); });
        refused("cash instead", [&] { flow->setPaymentMethod(QStringLiteral("cash")); });
        // The screen sets the method and the amount again as it sends: no change, no refusal.
        flow->setPaymentMethod(QStringLiteral("card"));
        flow->setPaidAmount(150);

        submit();
        const Rows stored = sales();
        ASSERT_EQ(stored.size(), 1u) << notices().join('|').toStdString();
        EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
        EXPECT_DOUBLE_EQ(stored[0]["total_amount"].get<double>(), 150);
        EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
        EXPECT_EQ(json::text(intent(), "context_id"), json::text(stored[0], "id"));
        EXPECT_EQ(requests("sale").size(), 1) << "no second charge";
        EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
        gateway.execute(QStringLiteral("DELETE FROM sale_items"));
        gateway.execute(QStringLiteral("DELETE FROM sales"));
        gateway.execute(QStringLiteral("DELETE FROM terminal_payment_intents"));
    }
}

// The program died after a mixed sale was recorded and its card approval marked as the sale's,
// before the cart was cleared. Changed and sent again, the cart is refused, and the approval
// stays the recorded sale's: the card's money has its record.
TEST_F(SaleCompletionTerminalTest, ARefusedResendOfARecordedCartLeavesItsCardApprovalWithTheSale)
{
    useTerminal(approveOnceThenDecline());
    fillCart();
    flow->setMixedPayment(50, 100, 0);
    const QString key = flow->state().idempotencyKey;
    flow->setSubmitting(true);
    const AuthorizedCardPayment approval = awaitTask(cardService->authorize(key, 50));
    Json metadata = *SaleCompletionRules::terminalMetadata(flow->state(), approval.ledgerMetadata());
    recordTwoTeas(key, QStringLiteral("karma"), metadata);
    const QString saleId = json::text(sales().at(0), "id");
    cardService->markLocalCommit(approval, saleId);
    start();
    ASSERT_EQ(flow->state().status, SalesFlowStatus::failed);

    flow->addToCart(product(QStringLiteral("p2")));
    flow->setMixedPayment(50, flow->state().total() - 50, 0);
    submit();
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_TRUE(notices().last().contains(QStringLiteral("sepeti yeni bir satış olarak gönderin")))
            << notices().join('|').toStdString();
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_EQ(json::text(intent(), "context_id"), saleId);
    EXPECT_EQ(requests("sale").size(), 1) << "no second charge";
}

} // namespace
} // namespace korvane::test
