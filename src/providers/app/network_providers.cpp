/*
 * Builds the API client from the configuration current at that moment; a later change of address
 * does not reach an existing client.
 */
#include "providers/app/network_providers.h"

#include "config/environment_config.h"

namespace korvane {

const Provider<ApiClient> apiClientProvider { "apiClientProvider", [](Ref &) {
                                                 return std::make_shared<ApiClient>(
                                                         EnvironmentConfig::current().apiBaseUrl);
                                             } };

} // namespace korvane
