#pragma once

#include "infrastructure/printing/printing_transports.h"
#include "infrastructure/services/shared_hardware_service.h"
#include "infrastructure/services/shared_hardware_worker.h"
#include "infrastructure/services/telemetry_upload_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"
#include "providers/core_service_providers.h"
#include "providers/hardware_providers.h"
#include "providers/network_providers.h"
#include "providers/printing_providers.h"
#include "providers/shared_hardware_service_provider.h"

#include <QList>

namespace korvane {

// Prints the jobs the company's other workstations queue for this workstation's printers. Not
// started here: the start-up and the sign-in start it. Disposed with the provider.
inline const Provider<SharedHardwareWorker> sharedHardwareWorkerProvider {
    "sharedHardwareWorkerProvider",
    [](Ref &ref) {
        const auto repository = ref.watch(printingRepositoryProvider);
        const auto identity = ref.watch(deviceManagerProvider);
        std::vector<std::shared_ptr<PrintTransport>> transports {
            std::make_shared<TcpPrintTransport>(),
            std::make_shared<WindowsSpoolerPrintTransport>(),
            std::make_shared<BluetoothPrintTransport>(),
            std::make_shared<EmbeddedPrintTransport>(),
        };
        auto worker = std::make_shared<SharedHardwareWorker>(
                ref.watch(sharedHardwareServiceProvider),
                [repository](const QString &printerId) { return repository->getDevice(printerId); },
                [identity] { return identity->getDeviceActivationId(); },
                std::move(transports),
                // The telemetry service as it stands when the metric is written.
                [ref](const QString &event, const Json &fields) {
                    ref.read(telemetryUploadServiceProvider)->recordMetric(event, fields, 1.0);
                });
        printingDisposeWithProvider(ref, worker);
        return worker;
    }
};

using SharedHardwareDevicesNotifier = AsyncNotifier<QList<SharedHardwareDevice>>;

// The devices the company's workstations share, asked of the cloud service on the first read and
// again after every invalidation; a failed list call is the error state.
inline const Provider<SharedHardwareDevicesNotifier> sharedHardwareDevicesProvider {
    "sharedHardwareDevicesProvider",
    [](Ref &ref) {
        auto devices = std::make_shared<SharedHardwareDevicesNotifier>();
        auto loading = devices->load(ref.watch(sharedHardwareServiceProvider)->list());
        Q_UNUSED(loading);
        return devices;
    }
};

// The registry's list once it has loaded, for the presence publisher.
inline QCoro::Task<QList<HardwareDevice>> sharedHardwareRegistryDevices(Ref ref)
{
    const auto registry = ref.read(hardwareDevicesProvider);
    auto loading = registry->loaded();
    co_return co_await loading;
}

// Republishes this workstation's devices every minute once started (at start-up and sign-in);
// disposed with the provider.
inline const Provider<SharedHardwarePresenceRuntime> sharedHardwarePresenceRuntimeProvider {
    "sharedHardwarePresenceRuntimeProvider",
    [](Ref &ref) {
        auto runtime = std::make_shared<SharedHardwarePresenceRuntime>(
                ref.watch(sharedHardwareServiceProvider),
                [ref] { return sharedHardwareRegistryDevices(ref); });
        printingDisposeWithProvider(ref, runtime);
        return runtime;
    }
};

} // namespace korvane
