#pragma once

#include "domain/services/i_scanner_service.h"
#include "platform/container/container.h"

namespace korvane {

// The application's one barcode scanner service, created on first read.
extern const Provider<IScannerService> scannerServiceProvider;

} // namespace korvane
