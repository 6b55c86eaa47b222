#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace korvane {

// How the payment terminal answered a sale.
enum class TerminalDecision { approved, declined, cancelled, unknown };

// "approved", "declined", "cancelled" or "unknown".
QString terminalDecisionName(TerminalDecision decision);
// A terminal's decision text, in any case; what is not a known decision is unknown.
TerminalDecision terminalDecisionFromText(const QString &text);

// What a terminal said about itself when asked whether it can sell.
struct TerminalCapabilities
{
    QString vendor {};
    QString model {};
    bool paired = false;
    bool saleSupported = false;
};

struct TerminalPaymentResult
{
    TerminalDecision decision = TerminalDecision::unknown;
    QString terminalTransactionId {};
    QString authorizationCode {};
    QString errorMessage {};
};

// One sale asked of the terminal; the amount is in lira.
struct PaymentRequest
{
    QString transactionId {};
    double amount = 0;
    QString idempotencyKey {};
    QString currency = QStringLiteral("TRY");
};

// Speaks to one kind of payment terminal. A sale that reached the terminal answers with its
// decision, whatever it is; the task fails only when no answer came (transport errors, the
// adapter's own waiting limits, no terminal configured).
class IPaymentTerminalAdapter
{
public:
    virtual ~IPaymentTerminalAdapter() = default;

    // Whether the terminal is reachable and able to sell; fails with HardwareFailure otherwise.
    virtual QCoro::Task<TerminalCapabilities> probe() = 0;
    // By value: the call outlives the caller's frame.
    virtual QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) = 0;
};

} // namespace korvane
