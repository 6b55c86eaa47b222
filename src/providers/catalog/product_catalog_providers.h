#pragma once

#include "infrastructure/catalog/product_catalog_service.h"
#include "providers/app/database_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/audit_providers.h"

namespace korvane {

// The catalogue's writes with their audit records, over the repository the lists read.
extern const Provider<ProductCatalogService> productCatalogServiceProvider;

} // namespace korvane
