#pragma once

#include "infrastructure/hardware/shared_hardware_service.h"
#include "platform/container/container.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/network_providers.h"

namespace korvane {

// The client of the shared-hardware endpoints: the print queue's cloud relay sends through it,
// and this workstation's worker claims and reports through it.
extern const Provider<SharedHardwareService> sharedHardwareServiceProvider;

} // namespace korvane
