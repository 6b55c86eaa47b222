/*
 * Assembles the catalogue's write service from the gateway, the product repository and both audit
 * services. All four are watched, so replacing one of them gives a service over the current set.
 */
#include "providers/catalog/product_catalog_providers.h"

namespace korvane {

const Provider<ProductCatalogService> productCatalogServiceProvider {
    "productCatalogServiceProvider",
    [](Ref &ref) {
        return std::make_shared<ProductCatalogService>(ref.watch(dbGatewayProvider),
                                                       ref.watch(productRepositoryProvider),
                                                       ref.watch(auditServiceProvider),
                                                       ref.watch(auditLogServiceProvider));
    }
};

} // namespace korvane
