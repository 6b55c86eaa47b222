#pragma once

#include "infrastructure/services/unified_scanner_service.h"
#include "platform/container/container.h"

namespace korvane {

// The application's one barcode scanner service, created on first read.
inline const Provider<IScannerService> scannerServiceProvider {
    "scannerServiceProvider",
    [](Ref &) -> std::shared_ptr<IScannerService> {
        return std::make_shared<UnifiedScannerService>();
    }
};

} // namespace korvane
