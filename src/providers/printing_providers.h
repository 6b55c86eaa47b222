#pragma once

#include "domain/printing/receipt_printing.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "providers/provider_helpers.h"
#include "providers/database_providers.h"

#include <memory>

namespace korvane {

// The print queue's receipt operations; the print runtime overrides it once it exists.
inline const Provider<IPrintingApplicationService> printingApplicationServiceProvider {
    "printingApplicationServiceProvider",
    [](Ref &) {
        return std::make_shared<UnroutedPrintingApplicationService>();
    }
};

// The print queue's store of printer devices, routes, design profiles and jobs.
inline const Provider<PrintingRepository> printingRepositoryProvider {
    "printingRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<PrintingRepository> {
        return std::make_shared<SqlitePrintingRepository>(ref.watch(dbGatewayProvider));
    }
};

using ActivePrinterValue = AsyncValue<std::optional<PrinterDeviceProfile>>;

// The printer device a document kind's route points to, disabled or not; none when the kind has
// no route or its device was removed.
inline const ProviderFamily<ActivePrinterValue, PrintDocumentKind> activePrinterDeviceProvider {
    "activePrinterDeviceProvider",
    [](Ref &ref, const PrintDocumentKind &kind) {
        auto repository = ref.watch(printingRepositoryProvider);
        return detail::readValue<std::optional<PrinterDeviceProfile>>(
                [&]() -> std::optional<PrinterDeviceProfile> {
                    const std::optional<PrinterRoute> route = repository->getRoute(kind);
                    if (!route)
                        return std::nullopt;
                    return repository->getDevice(route->deviceId);
                });
    }
};

} // namespace korvane
