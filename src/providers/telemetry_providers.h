#pragma once

#include "infrastructure/services/telemetry_upload_service.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"
#include "providers/network_providers.h"

namespace korvane {

inline const Provider<TelemetryUploadService> telemetryUploadServiceProvider {
    "telemetryUploadServiceProvider",
    [](Ref &ref) {
        return std::make_shared<TelemetryUploadService>(ref.watch(dbGatewayProvider),
                                                        ref.watch(apiClientProvider));
    }
};

} // namespace korvane
