#pragma once

#include "infrastructure/services/product_image_peer_service.h"
#include "providers/network_providers.h"

#include <memory>

namespace korvane {

// The process-wide picture peer; its cloud transfers carry the API client's access token. The
// container never owns the service.
inline const Provider<ProductImagePeerService> productImagePeerServiceProvider {
    "productImagePeerServiceProvider",
    [](Ref &ref) {
        const std::weak_ptr<ApiClient> api = ref.read(apiClientProvider);
        ProductImagePeerService &service = ProductImagePeerService::instance();
        service.setAccessTokenSource([api]() -> std::optional<QString> {
            const std::shared_ptr<ApiClient> client = api.lock();
            return client ? client->jwtToken() : std::nullopt;
        });
        return std::shared_ptr<ProductImagePeerService>(&service, [](ProductImagePeerService *) {});
    }
};

} // namespace korvane
