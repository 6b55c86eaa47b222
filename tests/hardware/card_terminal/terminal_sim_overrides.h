#pragma once

#include "domain/hardware/hardware_config.h"
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "infrastructure/payments/physical_card_payment_service.h"
#include "infrastructure/payments/terminal_payment_journal.h"
#include "platform/container/container.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/sales/card_payment_providers.h"

#include <memory>
#include <vector>

namespace korvane::test {

// The overrides that point a container's card payments at the bridge simulator on `port`: the
// device settings naming it and the real card service over it, journaling through `gateway` and
// asking `cashier` about undecided attempts (nobody when none).
inline std::vector<ProviderOverride>
terminalSimOverrides(int port,
                     std::shared_ptr<DbGateway> gateway,
                     std::shared_ptr<ICardChargeQuestion> cashier = nullptr)
{
    auto config = std::make_shared<HardwareConfig>();
    config->posHost = QStringLiteral("127.0.0.1");
    config->posPort = port;
    std::vector<ProviderOverride> overrides;
    overrides.push_back(hardwareConfigProvider.overrideWithValue(config));
    overrides.push_back(physicalCardPaymentServiceProvider.overrideWithValue(
            std::make_shared<PhysicalCardPaymentService>(
                    std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"),
                                                                port,
                                                                QStringLiteral("generic"),
                                                                QStringLiteral("vendor_sdk")),
                    std::make_shared<TerminalPaymentJournal>(std::move(gateway)),
                    std::move(cashier))));
    return overrides;
}

} // namespace korvane::test
