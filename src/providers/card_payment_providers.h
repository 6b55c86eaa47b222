#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "infrastructure/services/physical_card_payment_service.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"
#include "providers/payment_terminal_providers.h"

namespace korvane {

// The card payments of the workstation's terminal, with a journal of every attempt. A new
// terminal gives a new service; a workstation without one fails every card payment as such.
inline const Provider<IPhysicalCardPaymentService> physicalCardPaymentServiceProvider {
    "physicalCardPaymentServiceProvider",
    [](Ref &ref) -> std::shared_ptr<IPhysicalCardPaymentService> {
        return std::make_shared<PhysicalCardPaymentService>(
                ref.watch(paymentTerminalAdapterProvider),
                std::make_shared<TerminalPaymentJournal>(ref.watch(dbGatewayProvider)));
    }
};

} // namespace korvane
