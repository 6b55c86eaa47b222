#pragma once

#include "domain/hardware/payment_terminal_factory.h"
#include "platform/container/container.h"
#include "providers/hardware_providers.h"

namespace korvane {

// The workstation's card terminal, rebuilt whenever the terminal settings change.
inline const Provider<IPaymentTerminalAdapter> paymentTerminalAdapterProvider {
    "paymentTerminalAdapterProvider",
    [](Ref &ref) { return paymentTerminalAdapterFor(ref.watch(hardwareConfigProvider).get()); }
};

} // namespace korvane
