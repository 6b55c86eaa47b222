/*
 * Wires up the sharing of hardware between workstations: the worker for queued print jobs, the
 * list of shared devices and the presence publisher. All three use the same shared hardware
 * service. The worker and the publisher receive callbacks for what they need later, so the
 * registry's list and the telemetry service are looked up at the time of the call.
 */
#include "providers/hardware/shared_hardware_providers.h"

#include "infrastructure/cloud/telemetry_upload_service.h"
#include "infrastructure/hardware/shared_hardware_service.h"
#include "infrastructure/printing/printing_transports.h"

namespace korvane {

namespace {

// The registry's list once it has loaded, for the presence publisher.
QCoro::Task<QList<HardwareDevice>> sharedHardwareRegistryDevices(Ref ref)
{
    // The Ref comes by value and registry is a shared pointer, so both stay in the coroutine frame
    // until the load has finished.
    const auto registry = ref.read(hardwareDevicesProvider);
    auto loading = registry->loaded();
    co_return co_await loading;
}

} // namespace

const Provider<SharedHardwareWorker> sharedHardwareWorkerProvider {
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
        // The callbacks capture repository and identity as shared pointers and so keep them alive;
        // the activation id is asked for on each call and not fixed here.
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

const Provider<SharedHardwareDevicesNotifier> sharedHardwareDevicesProvider {
    "sharedHardwareDevicesProvider",
    [](Ref &ref) {
        auto devices = std::make_shared<SharedHardwareDevicesNotifier>();
        // Not awaited: the holder is returned at once and the list reaches it when the call ends.
        auto loading = devices->load(ref.watch(sharedHardwareServiceProvider)->list());
        Q_UNUSED(loading);
        return devices;
    }
};

const Provider<SharedHardwarePresenceRuntime> sharedHardwarePresenceRuntimeProvider {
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
