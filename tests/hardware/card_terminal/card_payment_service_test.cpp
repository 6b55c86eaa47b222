/*
 * Exercises how a card payment is authorized, journaled and settled against a terminal whose
 * answers the tests queue. For a new key, authorize checks the amount, probes the terminal, writes
 * a pending row to terminal_payment_intents, sends the sale and stores the outcome;
 * markLocalCommit or markUnreconciled then settles an approval. The idempotency key ties attempts
 * together, so many tests call authorize twice under one key and compare the row, the sales
 * counted and what the cashier was asked. Fixture tests share one database and one manual clock
 * with the service. The last test takes the same path over TCP to a simulator process.
 */
#include "card_terminal_support.h"
#include "terminal_sim_process.h"

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/payments/physical_card_payment_service.h"
#include "platform/async/completer.h"
#include "support/telemetry_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>

namespace korvane {
namespace {

// A terminal whose answers the test sets; it counts what reached it. A sale may be held open
// until the test releases it.
class ScriptedCardTerminal final : public IPaymentTerminalAdapter
{
public:
    // The defaults describe a terminal that is ready to sell; a test that needs a refusal
    // overwrites them before calling authorize.
    TerminalCapabilities capabilities { QStringLiteral("SIM"), QStringLiteral("1"), true, true };
    std::function<void()> probeFailure; // throws when set
    // Used from the front, one for each sale. A test must queue an answer for each sale it lets
    // through, as taking the front of an empty deque is undefined.
    std::deque<std::function<TerminalPaymentResult(const PaymentRequest &)>> answers;
    // Filled on arrival, before any hold, so its size also counts sales that are still open.
    std::vector<PaymentRequest> sales;
    int probes = 0;
    bool holdSales = false;
    // One entry for each held sale, in order of arrival: completing held[0] releases the first.
    std::vector<Completer<>> held;
    // Raised when a sale arrives and lowered when it ends. Its peak is kept in mostAtOnce, so a
    // peak of 1 proves that no two sales overlapped.
    int running = 0;
    int mostAtOnce = 0;

    QCoro::Task<TerminalCapabilities> probe() override
    {
        // Counted before the failure can be thrown, so a failed probe counts too.
        ++probes;
        if (probeFailure)
            probeFailure();
        co_return capabilities;
    }

    QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) override
    {
        sales.push_back(request);
        mostAtOnce = std::max(mostAtOnce, ++running);
        if (holdSales) {
            held.emplace_back();
            // Suspends the sale until the test completes this entry. The answer is not taken from
            // the queue before then.
            co_await held.back().future();
        }
        // Lowered before the answer runs, because an answer may throw and would otherwise leave
        // the sale counted as running.
        --running;
        // Moved out and popped before it is called, so an answer that throws is used up as well
        // and the next sale gets the next one.
        auto answer = std::move(answers.front());
        answers.pop_front();
        co_return answer(request);
    }
};

// Repeats the request's transaction id as the terminal's own, so a test can match the row with
// what was sent. Only the two pointers are captured, so the texts must outlive the answer; string
// literals do.
std::function<TerminalPaymentResult(const PaymentRequest &)>
answerWith(TerminalDecision decision, const char *code = "", const char *message = "")
{
    return [=](const PaymentRequest &request) {
        return TerminalPaymentResult { decision, request.transactionId, QString::fromUtf8(code),
                                       QString::fromUtf8(message) };
    };
}

std::function<TerminalPaymentResult(const PaymentRequest &)> failWith(const char *code)
{
    // The return type is spelled out because the body only throws: it would be deduced as void,
    // which does not fit the function type.
    return [=](const PaymentRequest &) -> TerminalPaymentResult {
        throw HardwareFailure(QString::fromUtf8(code), QStringLiteral("yanıt yok"));
    };
}

// Members are built in the order they are declared, so the terminal and the cashier must stand
// before the service that takes them, and the clock before the scope that installs it.
class CardPaymentServiceTest : public test::LegacyDatabaseTest
{
protected:
    std::shared_ptr<ScriptedCardTerminal> terminal = std::make_shared<ScriptedCardTerminal>();
    std::shared_ptr<test::CashierAtTheTerminal> cashier = std::make_shared<test::CashierAtTheTerminal>();
    std::shared_ptr<PhysicalCardPaymentService> service = std::make_shared<PhysicalCardPaymentService>(
            terminal,
            std::make_shared<TerminalPaymentJournal>(std::make_shared<DbGatewayImpl>(database)),
            cashier);
    // This is 10:00 in local time. The rows are expected to read 07:00 UTC, so those checks hold
    // only in a time zone three hours ahead of UTC.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock scopedClock { clock };

    // Gives null when no row has the key, and the first row otherwise. It would not reveal a
    // duplicate, so tests that care count the table as well.
    Json intent(const QString &key = QStringLiteral("key-1"))
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT * FROM terminal_payment_intents WHERE idempotency_key = ?"),
                { Json(key) });
        return rows.empty() ? Json() : rows.front();
    }

    // Runs authorize to its end and turns the result into text: "CODE: message" for a hardware
    // failure, "other error: message" for the amount and lock refusals, "no failure" when the
    // payment went through.
    QString authorizeFailure(double amount, const QString &key = QStringLiteral("key-1"))
    {
        return test::hardwareFailureOf(service->authorize(key, amount));
    }
};

TEST_F(CardPaymentServiceTest, AmountsThatAreNotAboveZeroNeverReachTheTerminal)
{
    // Infinity is above zero, and every ordered comparison with NaN is false, so a plain "not
    // above zero" test written as amount <= 0 would let both through.
    for (double amount : { 0.0, -5.0, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN() }) {
        EXPECT_EQ(authorizeFailure(amount),
                  QStringLiteral("other error: Kart tutarı sıfırdan büyük olmalıdır."))
                << amount;
    }
    // No probe and no row: the amount is refused before the terminal or the journal is touched.
    EXPECT_EQ(terminal->probes, 0);
    EXPECT_EQ(count(QStringLiteral("terminal_payment_intents")), 0);
}

TEST_F(CardPaymentServiceTest, TerminalThatCannotSellLeavesNoRow)
{
    terminal->capabilities.paired = false;
    EXPECT_EQ(authorizeFailure(10),
              QStringLiteral("POS_NOT_READY: POS eşleştirilmemiş veya satışa hazır değil."));
    terminal->capabilities = { QStringLiteral("SIM"), {}, true, false };
    EXPECT_EQ(authorizeFailure(10),
              QStringLiteral("POS_NOT_READY: POS eşleştirilmemiş veya satışa hazır değil."));
    // The new failure shows on the very next call, so the service probes again instead of relying
    // on the capabilities it saw before.
    terminal->probeFailure = [] {
        throw HardwareFailure(QStringLiteral("POS_PROBE_FAILED"), QStringLiteral("yok"));
    };
    // A failure of the probe itself reaches the caller with its own code, not as POS_NOT_READY.
    EXPECT_EQ(authorizeFailure(10), QStringLiteral("POS_PROBE_FAILED: yok"));
    EXPECT_TRUE(terminal->sales.empty());
    // The row is written only after the probe has passed. A pending row left here would make the
    // next attempt ask the cashier about a sale that was never sent.
    EXPECT_EQ(count(QStringLiteral("terminal_payment_intents")), 0);
}

// One answer of the terminal and what it must leave behind. The two texts differ for a plain
// refusal, where only the caller sees the POS_NOT_APPROVED code; a thrown failure keeps its code
// in the row too.
struct RefusalCase
{
    const char *name;
    std::function<TerminalPaymentResult(const PaymentRequest &)> answer;
    const char *failure; // what the caller gets
    const char *errorMessage; // what the row keeps
    const char *state; // "unreconciled" when surely not charged, "pending" while undecided
};

TEST_F(CardPaymentServiceTest, EveryAnswerButAnApprovalKeepsItsReasonAndWhetherTheCardMayBeCharged)
{
    // What decides the state is whether money may have moved. A refusal, a port that did not open
    // or a frame that was not written rules a charge out. A timeout, a lost bridge, an invalid
    // response or an unknown decision does not, so those rows stay pending.
    const RefusalCase cases[] = {
        { "declinedWithMessage", answerWith(TerminalDecision::declined, "", "Yetersiz bakiye"),
          "POS_NOT_APPROVED: Yetersiz bakiye", "Yetersiz bakiye", "unreconciled" },
        { "cancelledWithoutMessage", answerWith(TerminalDecision::cancelled),
          "POS_NOT_APPROVED: POS işlemi onaylanmadı (cancelled).",
          "POS işlemi onaylanmadı (cancelled).", "unreconciled" },
        { "declinedWithoutMessage", answerWith(TerminalDecision::declined),
          "POS_NOT_APPROVED: POS işlemi onaylanmadı (declined).",
          "POS işlemi onaylanmadı (declined).", "unreconciled" },
        { "portNotOpened", failWith("POS_SERIAL_ERROR"), "POS_SERIAL_ERROR: yanıt yok",
          "POS_SERIAL_ERROR: yanıt yok", "unreconciled" },
        { "frameNotWritten", failWith("POS_WRITE_FAILED"), "POS_WRITE_FAILED: yanıt yok",
          "POS_WRITE_FAILED: yanıt yok", "unreconciled" },
        { "unknown", answerWith(TerminalDecision::unknown),
          "POS_NOT_APPROVED: POS işlemi onaylanmadı (unknown).",
          "POS işlemi onaylanmadı (unknown).", "pending" },
        { "serialTimeout",
          [](const PaymentRequest &) -> TerminalPaymentResult {
              throw HardwareFailure(QStringLiteral("POS_TIMEOUT"),
                                    QStringLiteral("POS işlem zaman aşımına uğradı (Kart okutulmadı "
                                                   "veya yanıt alınamadı)."));
          },
          "POS_TIMEOUT: POS işlem zaman aşımına uğradı (Kart okutulmadı veya yanıt alınamadı).",
          "POS_TIMEOUT: POS işlem zaman aşımına uğradı (Kart okutulmadı veya yanıt alınamadı).",
          "pending" },
        { "bridgeLost", failWith("POS_BRIDGE_FAILED"), "POS_BRIDGE_FAILED: yanıt yok",
          "POS_BRIDGE_FAILED: yanıt yok", "pending" },
        { "approvedWithoutCode", failWith("POS_INVALID_RESPONSE"),
          "POS_INVALID_RESPONSE: yanıt yok", "POS_INVALID_RESPONSE: yanıt yok", "pending" },
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a key of its own; under a shared key, a pending row would bring the
        // cashier into the next case.
        const QString key = QString::fromUtf8(c.name);
        terminal->answers.push_back(c.answer);
        EXPECT_EQ(authorizeFailure(12.5, key), QString::fromUtf8(c.failure));
        const Json row = intent(key);
        EXPECT_EQ(row["state"], c.state);
        EXPECT_EQ(row["error_message"], c.errorMessage);
        // Null sets a refused attempt apart from an approval whose saving failed: both rows are
        // unreconciled, but the approval keeps its code.
        EXPECT_TRUE(row["authorization_code"].is_null());
        EXPECT_EQ(row["amount"], 12.5);
        // A pending row counts as a possible charge; an unreconciled row without an approval does
        // not.
        EXPECT_EQ(service->holdsUnrecordedCharge(key), QLatin1String(c.state) == u"pending");
    }
    // An undecided end asks nothing by itself. The question comes with the next attempt under the
    // same key.
    EXPECT_TRUE(cashier->asked.empty());
}

TEST_F(CardPaymentServiceTest, ApprovedPaymentIsAuthorizedThenCommittedWithTheSaleId)
{
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "AUTH42"));
    const AuthorizedCardPayment payment = test::awaitTask(service->authorize(
            QStringLiteral("key-1"), 99.9, QStringLiteral("order-7"), QStringLiteral("order")));

    ASSERT_EQ(terminal->sales.size(), 1u);
    const PaymentRequest &sent = terminal->sales.front();
    // The id is the clock in milliseconds times 1000, so a reading of 1500 would give pos-1500000.
    // That leaves three low digits, which are zero for this first payment.
    EXPECT_EQ(sent.transactionId,
              QStringLiteral("pos-") + QString::number(clock->nowMs() * 1000));
    EXPECT_EQ(sent.idempotencyKey, QStringLiteral("key-1"));
    EXPECT_EQ(sent.amount, 99.9);
    EXPECT_EQ(sent.currency, QStringLiteral("TRY"));

    Json row = intent();
    EXPECT_EQ(json::text(row, "id"), payment.journalId);
    EXPECT_EQ(row["state"], "authorized");
    EXPECT_EQ(row["authorization_code"], "AUTH42");
    EXPECT_EQ(json::text(row, "terminal_transaction_id"), sent.transactionId);
    EXPECT_EQ(row["context_type"], "order");
    EXPECT_EQ(row["context_id"], "order-7");
    EXPECT_EQ(row["currency"], "TRY");
    EXPECT_EQ(row["created_at"], "2026-12-15T07:00:00.000Z");
    EXPECT_EQ(row["updated_at"], "2026-12-15T07:00:00.000Z");
    // Compared as a whole, so an extra entry in the ledger metadata fails the test just as a
    // missing one does.
    EXPECT_EQ(payment.ledgerMetadata(),
              (Json { { "terminal_journal_id", payment.journalId },
                      { "terminal_transaction_id", sent.transactionId },
                      { "terminal_authorization_code", "AUTH42" } }));

    // The money is taken but no sale is recorded yet, so the charge counts as unrecorded until
    // markLocalCommit.
    EXPECT_TRUE(service->holdsUnrecordedCharge(QStringLiteral("key-1")));

    // Only updated_at may follow the clock: 1500 ms later it reads 07:00:01.500, while created_at
    // stays at 07:00:00.000.
    clock->advanceMs(1500);
    service->markLocalCommit(payment, QStringLiteral("sale-123"));
    row = intent();
    EXPECT_EQ(row["state"], "committed");
    // The sale id takes the place of order-7, the context given when the payment was authorized.
    EXPECT_EQ(row["context_id"], "sale-123");
    EXPECT_EQ(row["authorization_code"], "AUTH42");
    EXPECT_EQ(row["created_at"], "2026-12-15T07:00:00.000Z");
    EXPECT_EQ(row["updated_at"], "2026-12-15T07:00:01.500Z");
    EXPECT_FALSE(service->holdsUnrecordedCharge(QStringLiteral("key-1")));

    // A later send under the key that fails (a changed cart refused) leaves the approval its
    // sale's.
    test::TelemetryCapture telemetry(TelemetryService::instance());
    // With the clock moved on, even a write that changed nothing but updated_at would show when
    // the whole row is compared below.
    clock->advanceMs(1000);
    service->markUnreconciled(payment, QStringLiteral("sepet farklı"));
    EXPECT_EQ(intent(), row);
    EXPECT_TRUE(telemetry.named(QStringLiteral("card_payment_unreconciled")).empty());
}

TEST_F(CardPaymentServiceTest, ApprovalWhoseSaveFailedIsUnreconciledAndRaisedAsCritical)
{
    test::TelemetryCapture telemetry(TelemetryService::instance());
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "AUTH42"));
    const AuthorizedCardPayment payment
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 40));

    service->markUnreconciled(payment, QStringLiteral("database is locked"));
    const Json row = intent();
    EXPECT_EQ(row["state"], "unreconciled");
    // The code survives the change of state. A retry can therefore be answered with this approval
    // instead of a new charge.
    EXPECT_EQ(row["authorization_code"], "AUTH42");
    EXPECT_EQ(row["error_message"], "database is locked");
    EXPECT_TRUE(service->holdsUnrecordedCharge(QStringLiteral("key-1")))
            << "the card was charged and nothing records it";

    const auto raised = telemetry.named(QStringLiteral("card_payment_unreconciled"));
    // Exactly one event is raised, and it carries both the journal id and the terminal's id, so
    // the charge can be found on either side.
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised.front().level(), LogLevel::critical);
    EXPECT_EQ(json::text(raised.front().data(), "terminal_journal_id"), payment.journalId);
    EXPECT_EQ(json::text(raised.front().data(), "terminal_transaction_id"),
              payment.result.terminalTransactionId);
}

TEST_F(CardPaymentServiceTest, KnownApprovedKeyAnswersItsApprovalWithoutChargingAgain)
{
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "AUTH42"));
    const AuthorizedCardPayment first
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 40));

    // The order matters: the first pass must find the row authorized, and the second commits it
    // before asking again.
    for (const bool committed : { false, true }) {
        SCOPED_TRACE(committed ? "committed" : "authorized");
        if (committed)
            service->markLocalCommit(first, QStringLiteral("sale-1"));
        const AuthorizedCardPayment again
                = test::awaitTask(service->authorize(QStringLiteral("key-1"), 40));
        EXPECT_EQ(again.journalId, first.journalId);
        EXPECT_EQ(again.result.decision, TerminalDecision::approved);
        EXPECT_EQ(again.result.authorizationCode, QStringLiteral("AUTH42"));
        EXPECT_EQ(again.result.terminalTransactionId, first.result.terminalTransactionId);
    }
    // Three calls to authorize, one sale. Both repeats were answered from the row.
    EXPECT_EQ(terminal->sales.size(), 1u);
    // The repeat after the commit did not set the row back to authorized.
    EXPECT_EQ(intent()["state"], "committed");
    EXPECT_EQ(count(QStringLiteral("terminal_payment_intents")), 1);
}

TEST_F(CardPaymentServiceTest, ApprovalMarkedUnreconciledIsAnsweredAgainForItsOwnAmountOnly)
{
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "AUTH42"));
    const AuthorizedCardPayment first
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 40));
    service->markUnreconciled(first, QStringLiteral("disk dolu"));

    // The retry of the same attempt records the money already taken.
    const AuthorizedCardPayment again
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 40));
    EXPECT_EQ(again.journalId, first.journalId);
    EXPECT_EQ(again.result.authorizationCode, QStringLiteral("AUTH42"));
    // Another amount under the key is not that attempt: neither reused nor charged.
    EXPECT_EQ(authorizeFailure(55),
              QStringLiteral("POS_AMOUNT_MISMATCH: Bu ödeme için kartla farklı bir tutar "
                             "onaylandı; kart yeniden çekilmedi."));
    EXPECT_EQ(terminal->sales.size(), 1u);
    // The refused call for 55 left the approval for 40 usable, and an unreconciled row can still
    // become committed.
    service->markLocalCommit(again, QStringLiteral("sale-1"));
    EXPECT_EQ(intent()["state"], "committed");
}

TEST_F(CardPaymentServiceTest, KnownRefusedKeyTriesAgainOnItsRowWithTheFiguresOfTheNewAttempt)
{
    // The first attempt, for 150, is declined; the second, for 75, is approved. Both use the same
    // key and must share one row.
    terminal->answers.push_back(answerWith(TerminalDecision::declined, "", "Red"));
    // The terminal names the approval its own way; the ledger keeps that name.
    terminal->answers.push_back([](const PaymentRequest &) {
        return TerminalPaymentResult { TerminalDecision::approved, QStringLiteral("T-900"),
                                       QStringLiteral("AUTH7"), {} };
    });
    EXPECT_EQ(authorizeFailure(150), QStringLiteral("POS_NOT_APPROVED: Red"));
    const QString firstTransaction = json::text(intent(), "terminal_transaction_id");

    // Moves the clock part of the next id on: 10 ms adds 10,000 to its number.
    clock->advanceMs(10);
    const AuthorizedCardPayment payment
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 75));
    ASSERT_EQ(terminal->sales.size(), 2u);
    EXPECT_NE(terminal->sales[1].transactionId, firstTransaction);
    EXPECT_EQ(terminal->sales[1].amount, 75);
    Json row = intent();
    EXPECT_EQ(json::text(row, "id"), payment.journalId);
    EXPECT_EQ(row["state"], "authorized");
    EXPECT_EQ(row["authorization_code"], "AUTH7");
    // The row drops the declined 150 for the approved 75. If it kept 150, the retry for 75 below
    // would look like a different amount.
    EXPECT_EQ(row["amount"], 75.0);
    EXPECT_EQ(json::text(row, "terminal_transaction_id"),
              json::text(payment.ledgerMetadata(), "terminal_transaction_id"));
    EXPECT_EQ(json::text(row, "terminal_transaction_id"), QStringLiteral("T-900"));
    EXPECT_EQ(count(QStringLiteral("terminal_payment_intents")), 1);

    // Its recording failed: the retry is the approval for 75, named as the ledger names it.
    service->markUnreconciled(payment, QStringLiteral("disk dolu"));
    const AuthorizedCardPayment again
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 75));
    // The retry reads T-900 back from the row, so the ledger gets the same name for the charge
    // whichever call supplied it.
    EXPECT_EQ(again.ledgerMetadata(), payment.ledgerMetadata());
    EXPECT_EQ(terminal->sales.size(), 2u);
    // A refused attempt never rewrites what was approved.
    TerminalPaymentJournal journal(std::make_shared<DbGatewayImpl>(database));
    // Goes to the journal directly, because the service would already refuse 10 as a mismatch. The
    // call gives back the id of the existing row, which must still hold 75 and T-900 afterwards.
    EXPECT_EQ(journal.recordPending(std::nullopt, QStringLiteral("card_payment"),
                                    QStringLiteral("key-1"), QStringLiteral("pos-x"), 10),
              payment.journalId);
    row = intent();
    EXPECT_EQ(row["amount"], 75.0);
    EXPECT_EQ(json::text(row, "terminal_transaction_id"), QStringLiteral("T-900"));
}

struct UndecidedCase
{
    const char *name;
    // Empty means that the question got no answer. That is not taken as "not charged": the key
    // stays pending and nothing is sold.
    std::optional<bool> cashierSays;
    const char *outcome; // the second authorisation's failure, or "no failure"
    // Includes the sale that timed out, so 1 means no new charge and 2 means that the card was
    // charged again.
    size_t charges; // sales the terminal saw in all
    const char *state; // the row afterwards
    const char *note; // the end of its error_message
};

// A key whose attempt ended without the terminal's decision charges nothing before the cashier
// has said, from the terminal, whether that attempt took the money.
TEST_F(CardPaymentServiceTest, AnUndecidedKeyIsSettledByTheCashiersAnswerBeforeAnyNewCharge)
{
    // Both answers end in an authorized row, by different ways. "Charged" turns the first attempt
    // into the approval, while "not charged" frees the key for a second sale. The cashier's note
    // stays in error_message even after that second sale is approved.
    const UndecidedCase cases[] = {
        { "charged", true, "no failure", 1, "authorized",
          " — Kasiyer POS ekranında kartın çekildiğini doğruladı." },
        { "notCharged", false, "no failure", 2, "authorized",
          " — Kasiyer POS ekranında kartın çekilmediğini doğruladı." },
        { "noAnswer", std::nullopt,
          "POS_RESULT_UNKNOWN: Önceki kart işleminin sonucu bilinmiyor; kart yeniden çekilmedi. "
          "POS ekranından ₺40.00 tutarının çekilip çekilmediğini kontrol edip yeniden deneyin.",
          1, "pending", "POS_TIMEOUT: yanıt yok" },
    };
    for (const UndecidedCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromUtf8(c.name);
        // The terminal and the cashier are shared by the cases, so their records are emptied
        // before each one is counted.
        terminal->sales.clear();
        cashier->asked.clear();
        cashier->answer = c.cashierSays;
        terminal->answers.push_back(failWith("POS_TIMEOUT"));
        // Only the notCharged case uses this approval. The other two leave it queued.
        terminal->answers.push_back(answerWith(TerminalDecision::approved, "AUTH8"));
        EXPECT_EQ(authorizeFailure(40, key), QStringLiteral("POS_TIMEOUT: yanıt yok"));
        // Read before the second call, because the question must name the row of the first
        // attempt.
        const QString journalId = json::text(intent(key), "id");

        EXPECT_EQ(authorizeFailure(40, key), QString::fromUtf8(c.outcome));
        ASSERT_EQ(cashier->asked.size(), 1u);
        EXPECT_EQ(cashier->asked[0].journalId, journalId);
        EXPECT_EQ(cashier->asked[0].idempotencyKey, key);
        EXPECT_EQ(cashier->asked[0].amount, 40);
        // The reason shown to the cashier is the failure kept in the row by the first attempt.
        EXPECT_EQ(cashier->asked[0].reason, QStringLiteral("POS_TIMEOUT: yanıt yok"));
        EXPECT_EQ(terminal->sales.size(), c.charges);
        const Json row = intent(key);
        EXPECT_EQ(row["state"], c.state);
        EXPECT_TRUE(json::text(row, "error_message").endsWith(QString::fromUtf8(c.note)))
                << json::text(row, "error_message").toStdString();
        // A leftover approval would answer the first sale of the next case, which has to time out.
        terminal->answers.clear();
    }
    // Confirmed charged: an approval without a code of its own, answered again on every retry.
    EXPECT_EQ(intent(QStringLiteral("charged"))["authorization_code"], "");
    EXPECT_EQ(intent(QStringLiteral("notCharged"))["authorization_code"], "AUTH8");
    cashier->asked.clear();
    EXPECT_EQ(authorizeFailure(40, QStringLiteral("charged")), QStringLiteral("no failure"));
    // Once the cashier has confirmed the charge the key is settled, so the retry neither asks
    // again nor reaches the terminal.
    EXPECT_TRUE(cashier->asked.empty());
    // What the cashier confirmed was 40; another amount under the key is not it.
    EXPECT_EQ(authorizeFailure(55, QStringLiteral("charged")),
              QStringLiteral("POS_AMOUNT_MISMATCH: Bu ödeme için kartla farklı bir tutar "
                             "onaylandı; kart yeniden çekilmedi."));
}

TEST_F(CardPaymentServiceTest, WithoutAnyoneToAskAnUndecidedKeyStaysRefused)
{
    // Built without a cashier but on the fixture's terminal and database, so the fixture's helpers
    // still see its sales and rows.
    auto unasked = std::make_shared<PhysicalCardPaymentService>(
            terminal,
            std::make_shared<TerminalPaymentJournal>(std::make_shared<DbGatewayImpl>(database)));
    terminal->answers.push_back(answerWith(TerminalDecision::unknown));
    EXPECT_EQ(test::hardwareFailureOf(unasked->authorize(QStringLiteral("key-1"), 40)),
              QStringLiteral("POS_NOT_APPROVED: POS işlemi onaylanmadı (unknown)."));
    // The second call no longer repeats the terminal's answer but reports the result as unknown.
    // Only the start is compared, as the rest of the message names the amount.
    EXPECT_TRUE(test::hardwareFailureOf(unasked->authorize(QStringLiteral("key-1"), 40))
                        .startsWith(QStringLiteral("POS_RESULT_UNKNOWN: ")));
    EXPECT_EQ(terminal->sales.size(), 1u);
    EXPECT_EQ(intent()["state"], "pending");
}

TEST_F(CardPaymentServiceTest, SecondPaymentWaitsForTheFirstSaleToEnd)
{
    terminal->holdSales = true;
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "A1"));
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "A2"));
    // Both within one clock tick: the terminal ids still differ.
    QCoro::Task<AuthorizedCardPayment> first = service->authorize(QStringLiteral("key-1"), 10);
    QCoro::Task<AuthorizedCardPayment> second = service->authorize(QStringLiteral("key-2"), 20);
    // Gives the second payment every chance to run ahead while the first sale is held open. It
    // must not even have probed the terminal.
    test::processEvents();
    ASSERT_EQ(terminal->sales.size(), 1u);
    EXPECT_EQ(terminal->probes, 1);

    terminal->held[0].complete();
    // The second payment goes on through the event loop, so the test has to wait for it. A sale is
    // recorded and held without a suspension in between, so held[1] exists once two sales are
    // counted.
    ASSERT_TRUE(test::waitUntil([&] { return terminal->sales.size() == 2; }));
    terminal->held[1].complete();
    EXPECT_EQ(test::awaitTask(std::move(first)).result.authorizationCode, QStringLiteral("A1"));
    EXPECT_EQ(test::awaitTask(std::move(second)).result.authorizationCode, QStringLiteral("A2"));
    // The peak covers the whole test, including the moment when the first sale ended and the
    // second began.
    EXPECT_EQ(terminal->mostAtOnce, 1);
    EXPECT_NE(terminal->sales[0].transactionId, terminal->sales[1].transactionId);
    EXPECT_EQ(intent(QStringLiteral("key-2"))["state"], "authorized");
}

TEST_F(CardPaymentServiceTest, SameNewKeyTwiceAtOnceChargesOnce)
{
    terminal->holdSales = true;
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "A1"));
    QCoro::Task<AuthorizedCardPayment> first = service->authorize(QStringLiteral("key-1"), 10);
    QCoro::Task<AuthorizedCardPayment> second = service->authorize(QStringLiteral("key-1"), 10);
    test::processEvents();
    // The second call waits although its key has no finished row yet. When its turn comes it finds
    // the approval of the first and answers with that, so one queued answer is enough.
    ASSERT_EQ(terminal->held.size(), 1u);
    terminal->held[0].complete();
    const QString journalId = test::awaitTask(std::move(first)).journalId;
    EXPECT_EQ(test::awaitTask(std::move(second)).journalId, journalId);
    EXPECT_EQ(terminal->sales.size(), 1u);
}

TEST_F(CardPaymentServiceTest, JournalWritesHonourTheCutoffLock)
{
    // With the lock in place the pending row cannot be written. As that write comes before the
    // sale, the card is not charged without a row to show for it.
    installLock(R"({"phase":"locked"})");
    // Stays unused. It is queued so that a sale slipping through would be approved and counted.
    terminal->answers.push_back(answerWith(TerminalDecision::approved, "A1"));
    EXPECT_TRUE(authorizeFailure(10).startsWith(QStringLiteral("other error: ")));
    EXPECT_TRUE(terminal->sales.empty());
}

// Runs without the fixture: its database is a file in a temporary directory, and its clock is not
// the manual one.
TEST(CardPaymentServiceBridge, ApprovalThroughTheBridgeIsJournaled)
{
    // Declared first, so it is destroyed last, after the database that keeps its file inside.
    test::TempDir dir;
    LegacyDatabase database(dir.filePath(QStringLiteral("korvane_pos.db")));
    auto gateway = std::make_shared<DbGatewayImpl>(database);
    test::TerminalSimProcess sim(QStringLiteral("bridge"));
    // The adapter needs the simulator's port, so the test stops here if there is none.
    ASSERT_GT(sim.port(), 0);
    auto service = std::make_shared<PhysicalCardPaymentService>(
            std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"), sim.port(),
                                                        QStringLiteral("generic"),
                                                        QStringLiteral("vendor_sdk")),
            std::make_shared<TerminalPaymentJournal>(gateway));

    const AuthorizedCardPayment payment
            = test::awaitTask(service->authorize(QStringLiteral("key-1"), 19.99));
    service->markLocalCommit(payment, QStringLiteral("sale-1"));
    // The code comes from the simulator, and the same one must appear in the result and in the
    // committed row.
    EXPECT_EQ(payment.result.authorizationCode, QStringLiteral("A1B2C3"));
    const Rows rows = gateway->rawQuery(
            QStringLiteral("SELECT state, authorization_code FROM terminal_payment_intents"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["state"], "committed");
    EXPECT_EQ(rows[0]["authorization_code"], "A1B2C3");
}

} // namespace
} // namespace korvane
