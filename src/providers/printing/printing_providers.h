#pragma once

#include "domain/printing/print_queue_coordinator.h"
#include "domain/printing/receipt_printing.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "infrastructure/printing/physical_print_test_service.h"
#include "infrastructure/printing/printing_runtime.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/provider_helpers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/hardware/shared_hardware_service_provider.h"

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
extern const Provider<PrintingRepository> printingRepositoryProvider;

// Renderers and transports in the order they are asked. The cloud relay joins with the
// shared-hardware service it sends through.
extern const Provider<PrintQueueCoordinator> printQueueCoordinatorProvider;

extern const Provider<PrintingRuntime> printingRuntimeProvider;

extern const Provider<IPrintingApplicationService> printingApplicationServiceProvider;

using ActivePrinterValue = AsyncValue<std::optional<PrinterDeviceProfile>>;

// The printer a kind's route names, as it stands (it may be disabled); nothing without a route
// or when the route's device row is gone.
extern const ProviderFamily<ActivePrinterValue, PrintDocumentKind> activePrinterDeviceProvider;

// The device registry's test print and its confirmation.
extern const Provider<PhysicalPrintTestService> physicalPrintTestServiceProvider;

// The direct printing path the order screens fall back on when queueing a document failed. It
// reads everything from the settings it is given, so one instance serves every caller.
extern const Provider<PrinterService> printerServiceProvider;

} // namespace korvane
