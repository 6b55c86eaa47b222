#pragma once

#include "domain/hardware/payment_terminal_adapter.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <memory>

namespace korvane {

enum class PaymentState {
    idle,
    initiated,
    terminalSent,
    timeout,
    authorized,
    declined,
    cancelled,
    completed,
    unreconciled
};

// "PaymentState." and the name, as the refusals print it.
QString paymentStateText(PaymentState state);

// The course of one terminal sale, so it ends in exactly one outcome. A machine serves one
// authorisation: nothing leads back to idle. A refused operation throws StateError and leaves
// the state as it was.
class PaymentFSM
{
public:
    PaymentState state() const { return m_state; }

    // The identity and the amount are the caller's to keep; the machine keeps only its state.
    void initiate(const QString &transactionId, const QString &idempotencyKey, double amount);
    void sendToTerminal();
    void authorize();
    void decline();
    void cancel();
    void triggerTimeout();
    void markUnreconciled();

private:
    void verifyStateIn(const QList<PaymentState> &allowed) const;
    void transitionTo(PaymentState next) { m_state = next; }

    PaymentState m_state = PaymentState::idle;
};

// Runs one terminal sale through the adapter and its own machine. Build one per authorisation;
// it must outlive the task `authorize` returns.
class PaymentTerminalOrchestrator
{
public:
    explicit PaymentTerminalOrchestrator(std::shared_ptr<IPaymentTerminalAdapter> adapter,
                                         PaymentFSM fsm = {})
        : m_adapter(std::move(adapter))
        , m_fsm(fsm)
    { }

    // The terminal's answer unchanged, whatever its decision: the caller decides what a decline
    // means. When no answer came, the machine records a time-out and the adapter's failure
    // reaches the caller as it was thrown.
    QCoro::Task<TerminalPaymentResult> authorize(PaymentRequest request);

    const PaymentFSM &fsm() const { return m_fsm; }

private:
    std::shared_ptr<IPaymentTerminalAdapter> m_adapter;
    PaymentFSM m_fsm;
};

} // namespace korvane
