/*
 * Refuses both terminal calls with the card payment service's not-configured error.
 */
#include "domain/hardware/unconfigured_payment_terminal.h"

#include "domain/hardware/physical_card_payment_service.h"

namespace korvane {

QCoro::Task<TerminalCapabilities> UnconfiguredPaymentTerminal::probe()
{
    throw UnconfiguredCardPaymentService::notConfigured();
    // Never reached, but it makes this function a coroutine, so the error travels in the task to
    // whoever awaits it.
    co_return TerminalCapabilities {};
}

QCoro::Task<TerminalPaymentResult> UnconfiguredPaymentTerminal::sale(PaymentRequest)
{
    throw UnconfiguredCardPaymentService::notConfigured();
    co_return TerminalPaymentResult {};
}

} // namespace korvane
