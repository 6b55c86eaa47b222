/*
 * Builds the card terminal adapter from the watched hardware configuration, so a changed
 * configuration gives a new adapter.
 */
#include "providers/sales/payment_terminal_providers.h"

namespace korvane {

const Provider<IPaymentTerminalAdapter> paymentTerminalAdapterProvider {
    "paymentTerminalAdapterProvider",
    [](Ref &ref) {
        return paymentTerminalAdapterFor(ref.watch(hardwareConfigProvider).get());
    }
};

} // namespace korvane
