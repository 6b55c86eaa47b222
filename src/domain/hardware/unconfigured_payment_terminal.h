#pragma once

#include "domain/hardware/payment_terminal_adapter.h"

namespace korvane {

// No terminal is set up: every call fails with POS_NOT_CONFIGURED.
class UnconfiguredPaymentTerminal final : public IPaymentTerminalAdapter
{
public:
    QCoro::Task<TerminalCapabilities> probe() override;
    QCoro::Task<TerminalPaymentResult> sale(PaymentRequest request) override;
};

} // namespace korvane
