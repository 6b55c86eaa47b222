#pragma once

#include "config/device_manager.h"
#include "infrastructure/cloud/remote_config_service.h"
#include "infrastructure/cloud/telemetry_upload_service.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/telemetry_bridge.h"

namespace korvane {

// The installation's identity over the preference store (kept alive with it).
extern const Provider<DeviceManager> deviceManagerProvider;

extern const Provider<TelemetryUploadService> telemetryUploadServiceProvider;

// Reading it starts the bridge from the telemetry log to the upload; the root application keeps
// it alive by listening to it.
extern const Provider<TelemetryBridge> telemetryBridgeProvider;

extern const Provider<RemoteConfigService> remoteConfigServiceProvider;

} // namespace korvane
