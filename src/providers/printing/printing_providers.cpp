/*
 * Wires the print queue together out of container providers. One repository feeds the coordinator,
 * the runtime is built on both, and the application service and the physical print test share that
 * same repository and runtime. Because these links are made with watch, replacing a lower piece
 * rebuilds what stands on it. The coordinator and the runtime are also disposed along with their
 * providers, while the printer service stands apart and is built from none of these.
 */
#include "providers/printing/printing_providers.h"

#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "infrastructure/printing/labels/tspl_label_renderers.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers.h"
#include "infrastructure/printing/printing_transports.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"

namespace korvane {

namespace {

// A customer read that fails prints the receipt without the customer's details.
PrintCustomerLookup printingCustomerLookup(const Ref &ref)
{
    // Ref is copied into the closure, which outlives this call. The repository is read at each
    // lookup rather than watched, so a change of customer repository does not rebuild the printing
    // service, and an exception from obtaining the repository is caught too.
    return [ref](const QString &id) -> std::optional<CustomerEntity> {
        try {
            return ref.read(customerRepositoryProvider)->findById(id);
        } catch (...) {
            return std::nullopt;
        }
    };
}

} // namespace

const Provider<PrintingRepository> printingRepositoryProvider {
    "printingRepositoryProvider",
    [](Ref &ref) {
        // Asked only when a workstation without any printer set up queues its first job.
        const auto defaultPrinter = []() -> QCoro::Task<std::optional<QString>> {
            // Keep this lambda free of captures: a coroutine lambda reaches them through its
            // closure object, which may be gone once a suspended body resumes.
            co_return NativePrinterBridge::defaultInstance()->getDefaultWindowsPrinter();
        };
        return std::make_shared<SqlitePrintingRepository>(ref.watch(dbGatewayProvider),
                                                          defaultPrinter);
    }
};

const Provider<PrintQueueCoordinator> printQueueCoordinatorProvider {
    "printQueueCoordinatorProvider",
    [](Ref &ref) {
        std::vector<std::shared_ptr<PrintRenderer>> renderers {
            std::make_shared<LegacyRawPrintRenderer>(),
            std::make_shared<EscPosReceiptRenderer>(),
            std::make_shared<TsplProductLabelRenderer>(),
            std::make_shared<TsplOrderLabelRenderer>(),
        };
        std::vector<std::shared_ptr<PrintTransport>> transports {
            std::make_shared<TcpPrintTransport>(),
            std::make_shared<WindowsSpoolerPrintTransport>(),
            std::make_shared<BluetoothPrintTransport>(),
            std::make_shared<EmbeddedPrintTransport>(),
            std::make_shared<CloudRelayPrintTransport>(
                    [service = ref.watch(sharedHardwareServiceProvider)](QString hardwareId,
                                                                         QString operation,
                                                                         QByteArray bytes,
                                                                         int copies,
                                                                         QString idempotencyKey) {
                        // The service was captured when the coordinator was built, so the
                        // transport goes on using that one until a new service rebuilds the
                        // coordinator.
                        return service->queuePrint(std::move(hardwareId),
                                                   std::move(operation),
                                                   std::move(bytes),
                                                   copies,
                                                   std::move(idempotencyKey));
                    }),
        };
        auto coordinator = std::make_shared<PrintQueueCoordinator>(
                std::move(renderers), ref.watch(printingRepositoryProvider), std::move(transports));
        // Registered through a weak pointer, so the hook does not prolong the coordinator's life;
        // if it is already gone at disposal, nothing is called.
        printingDisposeWithProvider(ref, coordinator);
        return coordinator;
    }
};

const Provider<PrintingRuntime> printingRuntimeProvider {
    "printingRuntimeProvider",
    [](Ref &ref) {
        auto runtime = std::make_shared<PrintingRuntime>(ref.watch(printingRepositoryProvider),
                                                         ref.watch(printQueueCoordinatorProvider));
        // Code that kept a pointer to this runtime holds a disposed one once the provider is
        // disposed, so fetch it from the provider when it is needed.
        printingDisposeWithProvider(ref, runtime);
        return runtime;
    }
};

const Provider<IPrintingApplicationService> printingApplicationServiceProvider {
    "printingApplicationServiceProvider",
    [](Ref &ref) {
        return std::make_shared<SqlitePrintingApplicationService>(
                ref.watch(printingRepositoryProvider),
                ref.watch(printingRuntimeProvider),
                std::make_shared<PrintAssetEncoder>(),
                printingCustomerLookup(ref));
    }
};

const ProviderFamily<ActivePrinterValue, PrintDocumentKind> activePrinterDeviceProvider {
    "activePrinterDeviceProvider",
    [](Ref &ref, const PrintDocumentKind &kind) {
        const auto repository = ref.watch(printingRepositoryProvider);
        return detail::readValue<std::optional<PrinterDeviceProfile>>(
                [&]() -> std::optional<PrinterDeviceProfile> {
                    // Two lookups: the route gives a device id, and the id gives the device.
                    // Without a route the second is not made. The lambda borrows kind and
                    // repository by reference, so it must run before this factory returns.
                    const auto route = repository->getRoute(kind);
                    return route ? repository->getDevice(route->deviceId) : std::nullopt;
                });
    }
};

const Provider<PhysicalPrintTestService> physicalPrintTestServiceProvider {
    "physicalPrintTestServiceProvider",
    [](Ref &ref) {
        return std::make_shared<PhysicalPrintTestService>(ref.watch(printingRepositoryProvider),
                                                          ref.watch(printingRuntimeProvider),
                                                          std::make_shared<PrintAssetEncoder>(),
                                                          std::chrono::seconds(30));
    }
};

const Provider<PrinterService> printerServiceProvider {
    "printerServiceProvider",
    [](Ref &) {
        return std::make_shared<PrinterService>();
    }
};

} // namespace korvane
