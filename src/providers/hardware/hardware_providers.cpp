/*
 * Builds the stored device repository, the older settings and the profile service, and registers
 * the holder of the device list. The three factories written out here take their dependencies
 * through watch, which ties what they build to the preferences, the API client and the device
 * identity.
 */
#include "providers/hardware/hardware_providers.h"

#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"

namespace korvane {

const Provider<HardwareDeviceRepository> hardwareDeviceRepositoryProvider {
    "hardwareDeviceRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<HardwareDeviceRepository> {
        return std::make_shared<SharedPreferencesHardwareDeviceRepository>(
                ref.watch(sharedPreferencesProvider));
    }
};

const Provider<HardwareConfig> hardwareConfigProvider {
    "hardwareConfigProvider",
    [](Ref &ref) {
        // The settings are read once, when the entry is built; a later write to the preferences
        // shows only after a rebuild.
        return std::make_shared<HardwareConfig>(
                HardwareConfig::read(*ref.watch(sharedPreferencesProvider)));
    }
};

const Provider<DeviceHardwareProfileService> deviceHardwareProfileServiceProvider {
    "deviceHardwareProfileServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DeviceHardwareProfileService>(ref.watch(apiClientProvider),
                                                              ref.watch(deviceManagerProvider));
    }
};

const Provider<HardwareDevicesNotifier> hardwareDevicesProvider {
    "hardwareDevicesProvider", detail::builtHolder<HardwareDevicesNotifier>()
};

} // namespace korvane
