/*
 * Builds the device identity, the telemetry upload with its bridge, and the remote configuration
 * from shared stores. Telemetry runs from the bridge to the upload service, which works with the
 * database gateway and the API client. The remote configuration uses that same client, and shares
 * the preference store with the device identity.
 */
#include "providers/app/core_service_providers.h"

namespace korvane {

const Provider<DeviceManager> deviceManagerProvider {
    "deviceManagerProvider",
    [](Ref &ref) {
        std::shared_ptr<Preferences> prefs = ref.watch(sharedPreferencesProvider);
        // The manager is given a reference, not a share, so the deleter holds the store until the
        // manager is gone.
        return std::shared_ptr<DeviceManager>(new DeviceManager(*prefs),
                                              [prefs](DeviceManager *d) { delete d; });
    }
};

const Provider<TelemetryUploadService> telemetryUploadServiceProvider {
    "telemetryUploadServiceProvider",
    [](Ref &ref) {
        return std::make_shared<TelemetryUploadService>(ref.watch(dbGatewayProvider),
                                                        ref.watch(apiClientProvider));
    }
};

const Provider<TelemetryBridge> telemetryBridgeProvider {
    "telemetryBridgeProvider",
    [](Ref &ref) {
        return std::make_shared<TelemetryBridge>(ref.watch(telemetryUploadServiceProvider));
    }
};

const Provider<RemoteConfigService> remoteConfigServiceProvider {
    "remoteConfigServiceProvider",
    [](Ref &ref) {
        return std::make_shared<RemoteConfigService>(ref.watch(sharedPreferencesProvider),
                                                     ref.watch(apiClientProvider));
    }
};

} // namespace korvane
