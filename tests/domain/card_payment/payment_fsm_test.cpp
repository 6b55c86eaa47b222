/*
 * Drives the payment state machine directly, then through the orchestrator that runs one card sale
 * on it. The first test crosses start states with the operations of a shared list and compares the
 * state reached or the wording of the refusal. The later tests let the orchestrator talk to a
 * scripted terminal, which notes each request and the machine's state at that moment. That
 * terminal points back to its orchestrator, so the two have to be linked before a sale starts.
 */
#include "domain/services/payment_fsm.h"

#include "domain/hardware/hardware_failure.h"
#include "platform/errors/app_error.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::test {
namespace {

using enum PaymentState;

// One column of the transition table: the call to make and what its refusal must name.
struct Operation
{
    const char *name;
    std::function<void(PaymentFSM &)> run;
    // The allowed sources as the refusal prints them.
    const char *allowed;
};

// The order is a contract: rows of the transition table are matched to this list by position, so
// moving or inserting an entry shifts the expectations of the columns after it.
const std::array<Operation, 7> &operations()
{
    // The null source list marks initiate, whose refusal has its own wording; the test picks the
    // expected message by that null.
    static const std::array<Operation, 7> all { {
            { "initiate",
              [](PaymentFSM &m) { m.initiate(QStringLiteral("pos-1"), QStringLiteral("k"), 10); },
              nullptr },
            { "sendToTerminal",
              [](PaymentFSM &m) { m.sendToTerminal(); },
              "[PaymentState.initiated, PaymentState.timeout]" },
            { "authorize",
              [](PaymentFSM &m) { m.authorize(); },
              "[PaymentState.terminalSent, PaymentState.timeout]" },
            { "decline",
              [](PaymentFSM &m) { m.decline(); },
              "[PaymentState.terminalSent, PaymentState.timeout]" },
            { "cancel",
              [](PaymentFSM &m) { m.cancel(); },
              "[PaymentState.initiated, PaymentState.terminalSent, PaymentState.timeout]" },
            { "triggerTimeout",
              [](PaymentFSM &m) { m.triggerTimeout(); },
              "[PaymentState.terminalSent]" },
            { "markUnreconciled",
              [](PaymentFSM &m) { m.markUnreconciled(); },
              "[PaymentState.authorized, PaymentState.terminalSent, PaymentState.timeout]" },
    } };
    return all;
}

// A machine brought to `state` by the operations that lead there; `completed` has none.
PaymentFSM machineIn(PaymentState state)
{
    PaymentFSM m;
    if (state == idle)
        return m;
    m.initiate(QStringLiteral("pos-1"), QStringLiteral("k"), 10);
    if (state == cancelled)
        m.cancel();
    if (state == initiated || state == cancelled)
        return m;
    // From terminalSent a single operation reaches each of the remaining states, so the switch
    // needs one call per case.
    m.sendToTerminal();
    switch (state) {
    case timeout:
        m.triggerTimeout();
        break;
    case authorized:
        m.authorize();
        break;
    case declined:
        m.decline();
        break;
    case unreconciled:
        m.markUnreconciled();
        break;
    // terminalSent needs nothing more. completed also lands here and comes back as terminalSent,
    // so callers have to check the state they got.
    default:
        break;
    }
    return m;
}

TEST(PaymentFsmTest, EachOperationMovesOnlyFromItsSourcesAndRefusalsKeepTheState)
{
    constexpr std::optional<PaymentState> no = std::nullopt;
    // Columns in the order of operations(): the state reached, or none for a refusal.
    const std::vector<std::pair<PaymentState, std::array<std::optional<PaymentState>, 7>>> table {
        { idle, { initiated, no, no, no, no, no, no } },
        { initiated, { no, terminalSent, no, no, cancelled, no, no } },
        { terminalSent, { no, no, authorized, declined, cancelled, timeout, unreconciled } },
        { timeout, { no, terminalSent, authorized, declined, cancelled, no, unreconciled } },
        { authorized, { no, no, no, no, no, no, unreconciled } },
        { declined, { no, no, no, no, no, no, no } },
        { cancelled, { no, no, no, no, no, no, no } },
        { unreconciled, { no, no, no, no, no, no, no } },
    };
    // In the timeout row, column 1 holds terminalSent, so sendToTerminal must succeed as a retry;
    // column 5 is empty, so triggerTimeout must throw and name PaymentState.terminalSent as its
    // one source.
    for (const auto &[from, row] : table) {
        for (size_t i = 0; i < operations().size(); ++i) {
            const Operation &op = operations()[i];
            SCOPED_TRACE(paymentStateText(from) + QLatin1Char(' ') + QLatin1StringView(op.name));
            PaymentFSM m = machineIn(from);
            // Ends the test if the route in machineIn no longer leads to the start state, since
            // the results after it would belong to another row.
            ASSERT_EQ(m.state(), from);
            if (row[i]) {
                op.run(m);
                EXPECT_EQ(m.state(), *row[i]);
                continue;
            }
            // Both arms are turned into QString because a conditional needs one common type, and
            // string concatenation may yield differing builder types.
            const QString expected = op.allowed
                    ? QString(QStringLiteral("Invalid FSM transition: Attempted state modification "
                                             "from ")
                              + paymentStateText(from)
                              + QStringLiteral(" which is not in allowed sources: ")
                              + QLatin1StringView(op.allowed))
                    : QString(QStringLiteral("Cannot initiate transaction: Payment FSM is in ")
                              + paymentStateText(from)
                              + QStringLiteral(" state. Reset or complete the current "
                                               "transaction first."));
            // An accepted operation is recorded as a failure here; an exception of another type is
            // not caught and fails the test as well.
            try {
                op.run(m);
                ADD_FAILURE() << "accepted";
            } catch (const StateError &e) {
                EXPECT_EQ(e.message(), expected);
            }
            // Fails if an operation changes the state before it checks its source.
            EXPECT_EQ(m.state(), from);
        }
    }
    // No operation leads to completed, so it has no row and just its printed name is checked.
    EXPECT_EQ(paymentStateText(completed), QStringLiteral("PaymentState.completed"));
}

// Answers every sale as told, noting what it was asked and where the machine stood meanwhile.
class ScriptedTerminal : public IPaymentTerminalAdapter
{
public:
    // Has to be set before a sale, as calling an empty std::function throws. It may throw itself,
    // and the exception then reaches whoever awaits the sale.
    std::function<TerminalPaymentResult()> answer;
    // Not owned. It stays null until a test links it, and sale() dereferences it.
    const PaymentTerminalOrchestrator *orchestrator = nullptr;
    std::vector<PaymentRequest> requests;
    std::vector<PaymentState> statesDuringSale;

    QCoro::Task<TerminalCapabilities> probe() override
    {
        co_return TerminalCapabilities { QStringLiteral("SIM"), QStringLiteral("1"), true, true };
    }

    // Taking the request by value gives the coroutine frame its own copy, which outlives the
    // caller's argument.
    QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) override
    {
        // Both notes are taken before answering, so a sale whose answer throws is still counted.
        requests.push_back(request);
        statesDuringSale.push_back(orchestrator->fsm().state());
        co_return answer();
    }
};

class PaymentOrchestratorTest : public ::testing::Test
{
protected:
    std::shared_ptr<ScriptedTerminal> terminal = std::make_shared<ScriptedTerminal>();
    // Declared after the terminal because members are built in declaration order and this one is
    // handed the terminal.
    PaymentTerminalOrchestrator orchestrator { terminal };
    const PaymentRequest request { .transactionId = QStringLiteral("pos-1765800000000"),
                                   .amount = 125.5,
                                   .idempotencyKey = QStringLiteral("sale-key-1") };

    void SetUp() override { terminal->orchestrator = &orchestrator; }
};

TEST_F(PaymentOrchestratorTest, EveryAnswerIsReturnedUnchangedAndLeavesItsOwnOutcome)
{
    const std::vector<std::pair<TerminalDecision, PaymentState>> cases {
        { TerminalDecision::approved, authorized },
        { TerminalDecision::declined, declined },
        { TerminalDecision::cancelled, cancelled },
        { TerminalDecision::unknown, unreconciled },
    };
    for (const auto &[decision, outcome] : cases) {
        SCOPED_TRACE(paymentStateText(outcome));
        // A fresh pair for each case, because an orchestrator that has left idle refuses another
        // authorisation. Of the fixture, this test uses just the request.
        auto scripted = std::make_shared<ScriptedTerminal>();
        PaymentTerminalOrchestrator run { scripted };
        scripted->orchestrator = &run;
        // Even the approved case carries an error text: what counts is that the fields pass
        // through untouched, not that they fit together.
        const TerminalPaymentResult given { .decision = decision,
                                            .terminalTransactionId = QStringLiteral("T-9"),
                                            .authorizationCode = QStringLiteral("A-1"),
                                            .errorMessage = QStringLiteral("Kart reddedildi") };
        scripted->answer = [given = given] {
            return given;
        };
        const TerminalPaymentResult result = awaitTask(run.authorize(request));
        EXPECT_EQ(result.decision, decision);
        EXPECT_EQ(result.terminalTransactionId, given.terminalTransactionId);
        EXPECT_EQ(result.authorizationCode, given.authorizationCode);
        EXPECT_EQ(result.errorMessage, given.errorMessage);
        EXPECT_EQ(run.fsm().state(), outcome);
        // Has to stop the test on a wrong count, since front() on an empty vector is undefined.
        ASSERT_EQ(scripted->requests.size(), 1u);
        EXPECT_EQ(scripted->statesDuringSale.front(), terminalSent);
        const PaymentRequest &asked = scripted->requests.front();
        EXPECT_EQ(asked.transactionId, request.transactionId);
        EXPECT_EQ(asked.amount, request.amount);
        EXPECT_EQ(asked.idempotencyKey, request.idempotencyKey);
        // The request sets no currency, so TRY has to come from a default or be filled in on the
        // way.
        EXPECT_EQ(asked.currency, QStringLiteral("TRY"));
    }
}

TEST_F(PaymentOrchestratorTest, ATerminalFailureIsRecordedAsATimeOutAndRethrownAsItWas)
{
    // The return type is spelled out because a body that just throws would deduce void, which the
    // answer's type does not accept.
    terminal->answer = []() -> TerminalPaymentResult {
        throw HardwareFailure(QStringLiteral("POS_TIMEOUT"), QStringLiteral("Yanıt gelmedi."));
    };
    try {
        awaitTask(orchestrator.authorize(request));
        ADD_FAILURE() << "no failure";
    } catch (const HardwareFailure &e) {
        EXPECT_EQ(e.code(), QStringLiteral("POS_TIMEOUT"));
        EXPECT_EQ(e.detail(), QStringLiteral("Yanıt gelmedi."));
    }
    EXPECT_EQ(orchestrator.fsm().state(), timeout);
}

TEST_F(PaymentOrchestratorTest, AnOrchestratorServesOneAuthorisation)
{
    terminal->answer = [] {
        return TerminalPaymentResult { .decision = TerminalDecision::approved };
    };
    awaitTask(orchestrator.authorize(request));
    try {
        awaitTask(orchestrator.authorize(request));
        ADD_FAILURE() << "second sale ran";
    } catch (const StateError &e) {
        // The start of the message is enough here; the table test compares the full wording.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
                "Cannot initiate transaction: Payment FSM is in PaymentState.authorized")));
    }
    // One recorded request shows that the refusal came before the terminal was asked, so the card
    // is not charged twice.
    EXPECT_EQ(terminal->requests.size(), 1u);
    EXPECT_EQ(orchestrator.fsm().state(), authorized);
}

} // namespace
} // namespace korvane::test
