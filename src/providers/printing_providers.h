#pragma once

#include "domain/printing/print_queue_coordinator.h"
#include "domain/printing/receipt_printing.h"
#include "infrastructure/printing/labels/tspl_label_renderers.h"
#include "infrastructure/printing/physical_print_test_service.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers.h"
#include "infrastructure/printing/printing_runtime.h"
#include "infrastructure/printing/printing_transports.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "infrastructure/services/native_printer_bridge.h"
#include "infrastructure/services/printer_service.h"
#include "platform/container/container.h"
#include "providers/customer_repository_provider.h"
#include "providers/database_providers.h"
#include "providers/provider_helpers.h"
#include "providers/shared_hardware_service_provider.h"

#include <memory>

namespace korvane {

// Disposing the provider disposes its value, whoever still holds it.
template<class T>
void printingDisposeWithProvider(const Ref &ref, const std::shared_ptr<T> &value)
{
    ref.onDispose([weak = std::weak_ptr<T>(value)] {
        if (const auto alive = weak.lock())
            alive->dispose();
    });
}

// The print queue's store of printer devices, routes, design profiles and jobs.
inline const Provider<PrintingRepository> printingRepositoryProvider {
    "printingRepositoryProvider",
    [](Ref &ref) {
        // Asked only when a workstation without any printer set up queues its first job.
        const auto defaultPrinter = []() -> QCoro::Task<std::optional<QString>> {
            co_return NativePrinterBridge::defaultInstance()->getDefaultWindowsPrinter();
        };
        return std::make_shared<SqlitePrintingRepository>(ref.watch(dbGatewayProvider),
                                                          defaultPrinter);
    }
};

// Renderers and transports in the order they are asked. The cloud relay joins with the
// shared-hardware service it sends through.
inline const Provider<PrintQueueCoordinator> printQueueCoordinatorProvider {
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
                    [service = ref.watch(sharedHardwareServiceProvider)](
                            QString hardwareId, QString operation, QByteArray bytes, int copies,
                            QString idempotencyKey) {
                        return service->queuePrint(std::move(hardwareId), std::move(operation),
                                                   std::move(bytes), copies,
                                                   std::move(idempotencyKey));
                    }),
        };
        auto coordinator = std::make_shared<PrintQueueCoordinator>(
                std::move(renderers), ref.watch(printingRepositoryProvider), std::move(transports));
        printingDisposeWithProvider(ref, coordinator);
        return coordinator;
    }
};

inline const Provider<PrintingRuntime> printingRuntimeProvider {
    "printingRuntimeProvider",
    [](Ref &ref) {
        auto runtime = std::make_shared<PrintingRuntime>(ref.watch(printingRepositoryProvider),
                                                         ref.watch(printQueueCoordinatorProvider));
        printingDisposeWithProvider(ref, runtime);
        return runtime;
    }
};

// A customer read that fails prints the receipt without the customer's details.
inline PrintCustomerLookup printingCustomerLookup(const Ref &ref)
{
    return [ref](const QString &id) -> std::optional<CustomerEntity> {
        try {
            return ref.read(customerRepositoryProvider)->findById(id);
        } catch (...) {
            return std::nullopt;
        }
    };
}

inline const Provider<IPrintingApplicationService> printingApplicationServiceProvider {
    "printingApplicationServiceProvider",
    [](Ref &ref) {
        return std::make_shared<SqlitePrintingApplicationService>(
                ref.watch(printingRepositoryProvider),
                ref.watch(printingRuntimeProvider),
                std::make_shared<PrintAssetEncoder>(),
                printingCustomerLookup(ref));
    }
};

using ActivePrinterValue = AsyncValue<std::optional<PrinterDeviceProfile>>;

// The printer a kind's route names, as it stands (it may be disabled); nothing without a route
// or when the route's device row is gone.
inline const ProviderFamily<ActivePrinterValue, PrintDocumentKind> activePrinterDeviceProvider {
    "activePrinterDeviceProvider",
    [](Ref &ref, const PrintDocumentKind &kind) {
        const auto repository = ref.watch(printingRepositoryProvider);
        return detail::readValue<std::optional<PrinterDeviceProfile>>(
                [&]() -> std::optional<PrinterDeviceProfile> {
                    const auto route = repository->getRoute(kind);
                    return route ? repository->getDevice(route->deviceId) : std::nullopt;
                });
    }
};

// The device registry's test print and its confirmation.
inline const Provider<PhysicalPrintTestService> physicalPrintTestServiceProvider {
    "physicalPrintTestServiceProvider",
    [](Ref &ref) {
        return std::make_shared<PhysicalPrintTestService>(ref.watch(printingRepositoryProvider),
                                                          ref.watch(printingRuntimeProvider),
                                                          std::make_shared<PrintAssetEncoder>(),
                                                          std::chrono::seconds(30));
    }
};

// The direct printing path the order screens fall back on when queueing a document failed. It
// reads everything from the settings it is given, so one instance serves every caller.
inline const Provider<PrinterService> printerServiceProvider {
    "printerServiceProvider",
    [](Ref &) { return std::make_shared<PrinterService>(); }
};

} // namespace korvane
