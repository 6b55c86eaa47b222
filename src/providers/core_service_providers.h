#pragma once

#include "config/device_manager.h"
#include "infrastructure/services/remote_config_service.h"
#include "infrastructure/services/telemetry_upload_service.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"
#include "providers/network_providers.h"
#include "providers/preferences_providers.h"
#include "providers/telemetry_bridge.h"

namespace korvane {

// The installation's identity over the preference store (kept alive with it).
inline const Provider<DeviceManager> deviceManagerProvider {
    "deviceManagerProvider",
    [](Ref &ref) {
        std::shared_ptr<Preferences> prefs = ref.watch(sharedPreferencesProvider);
        return std::shared_ptr<DeviceManager>(new DeviceManager(*prefs),
                                              [prefs](DeviceManager *d) { delete d; });
    }
};

inline const Provider<TelemetryUploadService> telemetryUploadServiceProvider {
    "telemetryUploadServiceProvider",
    [](Ref &ref) {
        return std::make_shared<TelemetryUploadService>(ref.watch(dbGatewayProvider),
                                                        ref.watch(apiClientProvider));
    }
};

// Reading it starts the bridge from the telemetry log to the upload; the root application keeps
// it alive by listening to it.
inline const Provider<TelemetryBridge> telemetryBridgeProvider {
    "telemetryBridgeProvider",
    [](Ref &ref) {
        return std::make_shared<TelemetryBridge>(ref.watch(telemetryUploadServiceProvider));
    }
};

inline const Provider<RemoteConfigService> remoteConfigServiceProvider {
    "remoteConfigServiceProvider",
    [](Ref &ref) {
        return std::make_shared<RemoteConfigService>(ref.watch(sharedPreferencesProvider),
                                                     ref.watch(apiClientProvider));
    }
};

} // namespace korvane
