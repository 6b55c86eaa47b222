#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace korvane {

// How the payment terminal answered a sale.
enum class TerminalDecision { approved, declined, cancelled, unknown };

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

    // By value: the call outlives the caller's frame.
    virtual QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) = 0;
};

} // namespace korvane
