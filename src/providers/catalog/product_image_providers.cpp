/*
 * Connects the process-wide picture peer to the API client's token and offers the peer through the
 * container.
 */
#include "providers/catalog/product_image_providers.h"

namespace korvane {

const Provider<ProductImagePeerService> productImagePeerServiceProvider {
    "productImagePeerServiceProvider",
    [](Ref &ref) {
        const std::weak_ptr<ApiClient> api = ref.read(apiClientProvider);
        ProductImagePeerService &service = ProductImagePeerService::instance();
        // The peer may outlive the client, so it holds the client weakly and gets no token once
        // the client is gone.
        service.setAccessTokenSource([api]() -> std::optional<QString> {
            const std::shared_ptr<ApiClient> client = api.lock();
            return client ? client->jwtToken() : std::nullopt;
        });
        // The empty deleter keeps the last shared pointer from deleting the singleton.
        return std::shared_ptr<ProductImagePeerService>(&service, [](ProductImagePeerService *) {});
    }
};

} // namespace korvane
