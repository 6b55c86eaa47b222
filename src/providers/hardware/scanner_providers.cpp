/*
 * Creates the unified scanner service without dependencies and hands it out only through the
 * IScannerService interface.
 */
#include "providers/hardware/scanner_providers.h"

#include "infrastructure/hardware/unified_scanner_service.h"

namespace korvane {

const Provider<IScannerService> scannerServiceProvider {
    "scannerServiceProvider",
    [](Ref &) -> std::shared_ptr<IScannerService> {
        return std::make_shared<UnifiedScannerService>();
    }
};

} // namespace korvane
