#pragma once

#include "infrastructure/network/api_client.h"
#include "platform/container/container.h"

namespace korvane {

// The one cloud API client, over the configured base address.
extern const Provider<ApiClient> apiClientProvider;

} // namespace korvane
