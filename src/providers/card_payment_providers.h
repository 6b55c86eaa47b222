#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "platform/container/container.h"

namespace korvane {

// The card payments of the workstation's terminal. The hardware core overrides it with its
// service; until then the workstation has no terminal and every card payment fails as such.
inline const Provider<IPhysicalCardPaymentService> physicalCardPaymentServiceProvider {
    "physicalCardPaymentServiceProvider",
    [](Ref &) {
        return std::make_shared<UnconfiguredCardPaymentService>();
    }
};

} // namespace korvane
