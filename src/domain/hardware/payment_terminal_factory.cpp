#include "domain/hardware/payment_terminal_factory.h"

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "domain/hardware/unconfigured_payment_terminal.h"

namespace korvane {

std::shared_ptr<IPaymentTerminalAdapter> paymentTerminalAdapterFor(const HardwareConfig *config,
                                                                   TimerSource &timers)
{
    if (!config || !config->hasPosBridge())
        return std::make_shared<UnconfiguredPaymentTerminal>();
    if (config->posConnection == QLatin1String("serial")) {
        // The serial terminal's adapter is not built yet; until it is, a serial terminal fails
        // as not configured rather than being reached over the network.
        return std::make_shared<UnconfiguredPaymentTerminal>();
    }
    return std::make_shared<TcpPaymentTerminalAdapter>(config->posHost,
                                                       int(config->posPort),
                                                       config->posVendor,
                                                       config->posProtocol,
                                                       timers);
}

} // namespace korvane
