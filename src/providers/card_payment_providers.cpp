/*
 * Builds the card payment service from the workstation's terminal adapter and a payment journal on
 * the database gateway. Both are watched, so replacing either one gives a new service.
 */
#include "providers/card_payment_providers.h"

#include "infrastructure/services/physical_card_payment_service.h"

namespace korvane {

const Provider<IPhysicalCardPaymentService> physicalCardPaymentServiceProvider {
    "physicalCardPaymentServiceProvider",
    [](Ref &ref) -> std::shared_ptr<IPhysicalCardPaymentService> {
        return std::make_shared<PhysicalCardPaymentService>(
                ref.watch(paymentTerminalAdapterProvider),
                std::make_shared<TerminalPaymentJournal>(ref.watch(dbGatewayProvider)));
    }
};

} // namespace korvane
