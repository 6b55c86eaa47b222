/*
 * Guards the steps of a card payment with a state machine and drives it around one terminal sale.
 * Each step checks the current state before moving, so a refused step throws StateError and leaves
 * the state as it was. The orchestrator maps the terminal's answer to the matching step.
 */
#include "domain/services/payment_fsm.h"

#include "platform/errors/app_error.h"

#include <QStringList>

namespace korvane {

QString paymentStateText(PaymentState state)
{
    // Indexed by the enum's numeric value, so the order and number of names must follow
    // PaymentState.
    static const char *const names[]
            = { "idle",     "initiated", "terminalSent", "timeout",     "authorized",
                "declined", "cancelled", "completed",    "unreconciled" };
    return QStringLiteral("PaymentState.") + QLatin1StringView(names[static_cast<int>(state)]);
}

void PaymentFSM::verifyStateIn(const QList<PaymentState> &allowed) const
{
    if (allowed.contains(m_state))
        return;
    QStringList names;
    for (const PaymentState state : allowed)
        names << paymentStateText(state);
    throw StateError(QStringLiteral("Invalid FSM transition: Attempted state modification from ")
                     + paymentStateText(m_state)
                     + QStringLiteral(" which is not in allowed sources: [")
                     + names.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

void PaymentFSM::initiate(const QString &, const QString &, double)
{
    if (m_state != PaymentState::idle)
        throw StateError(QStringLiteral("Cannot initiate transaction: Payment FSM is in ")
                         + paymentStateText(m_state)
                         + QStringLiteral(" state. Reset or complete the current transaction "
                                          "first."));
    transitionTo(PaymentState::initiated);
}

// Timeout is accepted as a source too, so a request that got no answer can be sent again.
void PaymentFSM::sendToTerminal()
{
    verifyStateIn({ PaymentState::initiated, PaymentState::timeout });
    transitionTo(PaymentState::terminalSent);
}

// A late approval may still arrive after a timeout, which is why that state is allowed here.
void PaymentFSM::authorize()
{
    verifyStateIn({ PaymentState::terminalSent, PaymentState::timeout });
    transitionTo(PaymentState::authorized);
}

void PaymentFSM::decline()
{
    verifyStateIn({ PaymentState::terminalSent, PaymentState::timeout });
    transitionTo(PaymentState::declined);
}

void PaymentFSM::cancel()
{
    verifyStateIn({ PaymentState::initiated, PaymentState::terminalSent, PaymentState::timeout });
    transitionTo(PaymentState::cancelled);
}

void PaymentFSM::triggerTimeout()
{
    verifyStateIn({ PaymentState::terminalSent });
    transitionTo(PaymentState::timeout);
}

// Unlike decline and cancel, this also accepts an authorized payment.
void PaymentFSM::markUnreconciled()
{
    verifyStateIn({ PaymentState::authorized, PaymentState::terminalSent, PaymentState::timeout });
    transitionTo(PaymentState::unreconciled);
}

// The request is taken by value so that it lives in the coroutine while the sale is awaited.
QCoro::Task<TerminalPaymentResult> PaymentTerminalOrchestrator::authorize(PaymentRequest request)
{
    // Both steps run before the terminal is contacted, so a machine that is not idle throws and no
    // sale is sent.
    m_fsm.initiate(request.transactionId, request.idempotencyKey, request.amount);
    m_fsm.sendToTerminal();
    TerminalPaymentResult result;
    try {
        result = co_await m_adapter->sale(request);
    } catch (...) {
        // An exception does not tell whether the card was charged, so the payment goes to timeout,
        // not declined, and can still be settled from there.
        m_fsm.triggerTimeout();
        throw;
    }
    switch (result.decision) {
    case TerminalDecision::approved:
        m_fsm.authorize();
        break;
    case TerminalDecision::declined:
        m_fsm.decline();
        break;
    case TerminalDecision::cancelled:
        m_fsm.cancel();
        break;
    // No definite answer counts as neither success nor refusal.
    case TerminalDecision::unknown:
        m_fsm.markUnreconciled();
        break;
    }
    co_return result;
}

} // namespace korvane
