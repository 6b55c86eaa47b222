#pragma once

#include "infrastructure/hardware/shared_hardware_worker.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/network_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/shared_hardware_service_provider.h"
#include "providers/printing/printing_providers.h"

#include <QList>

namespace korvane {

// Prints the jobs the company's other workstations queue for this workstation's printers. Not
// started here: the start-up and the sign-in start it. Disposed with the provider.
extern const Provider<SharedHardwareWorker> sharedHardwareWorkerProvider;

using SharedHardwareDevicesNotifier = AsyncNotifier<QList<SharedHardwareDevice>>;

// The devices the company's workstations share, asked of the cloud service on the first read and
// again after every invalidation; a failed list call is the error state.
extern const Provider<SharedHardwareDevicesNotifier> sharedHardwareDevicesProvider;

// Republishes this workstation's devices every minute once started (at start-up and sign-in);
// disposed with the provider.
extern const Provider<SharedHardwarePresenceRuntime> sharedHardwarePresenceRuntimeProvider;

} // namespace korvane
