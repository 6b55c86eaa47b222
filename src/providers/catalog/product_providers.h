#pragma once

#include "platform/container/container.h"
#include "providers/app/provider_helpers.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/products_controller.h"
#include "providers/orders/orders_products_controller.h"
#include "providers/sales/sales_products_controller.h"
#include "providers/settings/settings_providers.h"

namespace korvane {

// The three product lists; each lives as long as the application.
extern const Provider<ProductsController> productsControllerProvider;
extern const Provider<SalesProductsController> salesProductsControllerProvider;
extern const Provider<OrdersProductsController> ordersProductsControllerProvider;

using ProductListValue = AsyncValue<QList<ProductEntity>>;

// The products screen's list as a value.
extern const Provider<ProductListValue> filteredProductsProvider;

using InventorySummaryValue = AsyncValue<ProductInventorySummary>;

// The catalogue totals of the summary bar; invalidate to compute them again.
extern const Provider<InventorySummaryValue> productInventorySummaryProvider;

// The category names the product form offers: the catalogue's and the settings' pool.
extern const Provider<QStringList> categoryPoolProvider;

} // namespace korvane
