#include "domain/hardware/payment_terminal_factory.h"

#include "domain/hardware/serial_payment_terminal_adapter.h"
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "domain/hardware/unconfigured_payment_terminal.h"

namespace korvane {

std::shared_ptr<IPaymentTerminalAdapter> paymentTerminalAdapterFor(const HardwareConfig *config,
                                                                   TimerSource &timers)
{
    if (!config || !config->hasPosBridge())
        return std::make_shared<UnconfiguredPaymentTerminal>();
    if (config->posConnection == QLatin1String("serial")) {
        SerialPaymentTerminalAdapter::Settings settings;
        settings.serialPort = config->posSerialPort;
        settings.baudRate = int(config->posBaudRate);
        if (!config->posVendor.isEmpty())
            settings.vendor = config->posVendor;
        if (!config->posProtocol.isEmpty())
            settings.protocol = config->posProtocol;
        return std::make_shared<SerialPaymentTerminalAdapter>(settings, timers);
    }
    return std::make_shared<TcpPaymentTerminalAdapter>(config->posHost,
                                                       int(config->posPort),
                                                       config->posVendor,
                                                       config->posProtocol,
                                                       timers);
}

} // namespace korvane
