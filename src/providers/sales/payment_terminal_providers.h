#pragma once

#include "domain/hardware/payment_terminal_factory.h"
#include "platform/container/container.h"
#include "providers/hardware/hardware_providers.h"

namespace korvane {

// The workstation's card terminal, rebuilt whenever the terminal settings change.
extern const Provider<IPaymentTerminalAdapter> paymentTerminalAdapterProvider;

} // namespace korvane
