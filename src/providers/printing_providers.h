#pragma once

#include "domain/printing/receipt_printing.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/container/container.h"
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

} // namespace korvane
