#pragma once

#include "infrastructure/catalog/product_image_peer_service.h"
#include "providers/app/network_providers.h"

#include <memory>

namespace korvane {

// The process-wide picture peer; its cloud transfers carry the API client's access token. The
// container never owns the service.
extern const Provider<ProductImagePeerService> productImagePeerServiceProvider;

} // namespace korvane
