#pragma once

#include "domain/hardware/hardware_config.h"
#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"
#include "infrastructure/services/device_hardware_profile_service.h"
#include "platform/container/container.h"
#include "providers/core_service_providers.h"
#include "providers/hardware_devices_notifier.h"
#include "providers/network_providers.h"
#include "providers/preferences_providers.h"
#include "providers/provider_helpers.h"

namespace korvane {

inline const Provider<HardwareDeviceRepository> hardwareDeviceRepositoryProvider {
    "hardwareDeviceRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<HardwareDeviceRepository> {
        return std::make_shared<SharedPreferencesHardwareDeviceRepository>(
                ref.watch(sharedPreferencesProvider));
    }
};

// The older scale and terminal settings; the registry invalidates it after every write, so the
// adapters built from it are rebuilt.
inline const Provider<HardwareConfig> hardwareConfigProvider {
    "hardwareConfigProvider",
    [](Ref &ref) {
        return std::make_shared<HardwareConfig>(
                HardwareConfig::read(*ref.watch(sharedPreferencesProvider)));
    }
};

inline const Provider<DeviceHardwareProfileService> deviceHardwareProfileServiceProvider {
    "deviceHardwareProfileServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DeviceHardwareProfileService>(ref.watch(apiClientProvider),
                                                              ref.watch(deviceManagerProvider));
    }
};

// The workstation's device list, kept for the life of the container.
inline const Provider<HardwareDevicesNotifier> hardwareDevicesProvider {
    "hardwareDevicesProvider", detail::builtHolder<HardwareDevicesNotifier>()
};

} // namespace korvane
