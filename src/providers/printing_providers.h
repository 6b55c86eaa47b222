#pragma once

#include "domain/printing/print_queue_coordinator.h"
#include "domain/printing/receipt_printing.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers.h"
#include "infrastructure/printing/printing_runtime.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/container/container.h"
#include "providers/customer_repository_provider.h"
#include "providers/database_providers.h"
#include "providers/provider_helpers.h"

#include <memory>

namespace korvane {

inline const Provider<PrintingRepository> printingRepositoryProvider {
    "printingRepositoryProvider",
    [](Ref &ref) {
        return std::make_shared<SqlitePrintingRepository>(ref.watch(dbGatewayProvider));
    }
};

// The renderers in the order they are asked; transports join as their kinds are built.
inline const Provider<PrintQueueCoordinator> printQueueCoordinatorProvider {
    "printQueueCoordinatorProvider",
    [](Ref &ref) {
        std::vector<std::shared_ptr<PrintRenderer>> renderers {
            std::make_shared<LegacyRawPrintRenderer>(),
            std::make_shared<EscPosReceiptRenderer>(),
        };
        return std::make_shared<PrintQueueCoordinator>(
                std::move(renderers),
                ref.watch(printingRepositoryProvider),
                std::vector<std::shared_ptr<PrintTransport>> {});
    }
};

inline const Provider<PrintingRuntime> printingRuntimeProvider {
    "printingRuntimeProvider",
    [](Ref &ref) {
        auto runtime = std::make_shared<PrintingRuntime>(ref.watch(printingRepositoryProvider),
                                                         ref.watch(printQueueCoordinatorProvider));
        ref.onDispose([weak = std::weak_ptr(runtime)] {
            if (const auto alive = weak.lock())
                alive->dispose();
        });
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

} // namespace korvane
