/*
 * Builds the client of the shared hardware service from the watched API client and device
 * identity.
 */
#include "providers/hardware/shared_hardware_service_provider.h"

namespace korvane {

const Provider<SharedHardwareService> sharedHardwareServiceProvider {
    "sharedHardwareServiceProvider",
    [](Ref &ref) {
        return std::make_shared<SharedHardwareService>(ref.watch(apiClientProvider),
                                                       ref.watch(deviceManagerProvider));
    }
};

} // namespace korvane
