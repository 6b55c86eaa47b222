#pragma once

#include "domain/models/product_inventory_summary.h"
#include "domain/services/category_pool.h"
#include "domain/services/telemetry_service.h"
#include "platform/container/container.h"
#include "providers/provider_helpers.h"
#include "providers/orders_products_controller.h"
#include "providers/product_filter_providers.h"
#include "providers/products_controller.h"
#include "providers/repository_providers.h"
#include "providers/sales_products_controller.h"
#include "providers/settings_providers.h"

namespace korvane {

// The three product lists; each lives as long as the application.
inline const Provider<ProductsController> productsControllerProvider {
    "productsControllerProvider", detail::builtHolder<ProductsController>()
};
inline const Provider<SalesProductsController> salesProductsControllerProvider {
    "salesProductsControllerProvider", detail::builtHolder<SalesProductsController>()
};
inline const Provider<OrdersProductsController> ordersProductsControllerProvider {
    "ordersProductsControllerProvider", detail::builtHolder<OrdersProductsController>()
};

using ProductListValue = AsyncValue<QList<ProductEntity>>;

// The products screen's list as a value.
inline const Provider<ProductListValue> filteredProductsProvider {
    "filteredProductsProvider",
    [](Ref &ref) {
        return std::make_shared<ProductListValue>(ref.watch(productsControllerProvider)->state());
    }
};

using InventorySummaryValue = AsyncValue<ProductInventorySummary>;

// The catalogue totals of the summary bar; invalidate to compute them again.
inline const Provider<InventorySummaryValue> productInventorySummaryProvider {
    "productInventorySummaryProvider",
    [](Ref &ref) {
        try {
            return std::make_shared<InventorySummaryValue>(InventorySummaryValue::data(
                    ref.watch(productRepositoryProvider)->getInventorySummary()));
        } catch (...) {
            return std::make_shared<InventorySummaryValue>(
                    InventorySummaryValue::error(std::current_exception()));
        }
    }
};

// The category names the product form offers: the catalogue's and the settings' pool.
inline const Provider<QStringList> categoryPoolProvider {
    "categoryPoolProvider",
    [](Ref &ref) {
        const QStringList loaded = *ref.watch(productCategoriesProvider);
        std::optional<QString> pool;
        if (const Settings *settings = ref.watch(settingsNotifierProvider)->state().valueOrNull())
            pool = settings->vatCategories;
        if (pool && !pool->trimmed().isEmpty() && !json::parse(pool->toUtf8())) {
            TelemetryService::instance().logError(
                    ErrorInfo(QStringLiteral("FormatException"),
                              QStringLiteral("vatCategories is not JSON")),
                    QString(),
                    QStringLiteral("products_controller"),
                    { .level = LogLevel::warning });
        }
        return std::make_shared<QStringList>(CategoryPool::offeredNames(loaded, pool));
    }
};

} // namespace korvane
