#pragma once

#include "config/environment_config.h"
#include "infrastructure/network/api_client.h"
#include "platform/container/container.h"

namespace korvane {

// The one cloud API client, over the configured base address.
inline const Provider<ApiClient> apiClientProvider {
    "apiClientProvider",
    [](Ref &) {
        return std::make_shared<ApiClient>(EnvironmentConfig::current().apiBaseUrl);
    }
};

} // namespace korvane
