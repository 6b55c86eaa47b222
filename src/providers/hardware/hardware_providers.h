#pragma once

#include "domain/hardware/hardware_config.h"
#include "domain/hardware/hardware_device_repository.h"
#include "infrastructure/hardware/device_hardware_profile_service.h"
#include "platform/container/container.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/provider_helpers.h"
#include "providers/hardware/hardware_devices_notifier.h"

namespace korvane {

extern const Provider<HardwareDeviceRepository> hardwareDeviceRepositoryProvider;

// The older scale and terminal settings; the registry invalidates it after every write, so the
// adapters built from it are rebuilt.
extern const Provider<HardwareConfig> hardwareConfigProvider;

extern const Provider<DeviceHardwareProfileService> deviceHardwareProfileServiceProvider;

// The workstation's device list, kept for the life of the container.
extern const Provider<HardwareDevicesNotifier> hardwareDevicesProvider;

} // namespace korvane
