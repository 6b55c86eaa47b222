/*
 * Publishes the three product lists and the values derived from the catalogue: the products
 * screen's list, the inventory totals and the category names on offer. The derived values watch
 * their sources, so a changed source makes them be computed anew.
 */
#include "providers/catalog/product_providers.h"

#include "domain/models/product_inventory_summary.h"
#include "domain/services/category_pool.h"
#include "domain/services/telemetry_service.h"

namespace korvane {

const Provider<ProductsController> productsControllerProvider {
    "productsControllerProvider", detail::builtHolder<ProductsController>()
};

const Provider<SalesProductsController> salesProductsControllerProvider {
    "salesProductsControllerProvider", detail::builtHolder<SalesProductsController>()
};

const Provider<OrdersProductsController> ordersProductsControllerProvider {
    "ordersProductsControllerProvider", detail::builtHolder<OrdersProductsController>()
};

// Copies the controller's whole state, loading and error included, not just the rows.
const Provider<ProductListValue> filteredProductsProvider {
    "filteredProductsProvider",
    [](Ref &ref) {
        return std::make_shared<ProductListValue>(ref.watch(productsControllerProvider)->state());
    }
};

const Provider<InventorySummaryValue> productInventorySummaryProvider {
    "productInventorySummaryProvider",
    [](Ref &ref) {
        // The watch is inside the try as well, so a repository that cannot be built ends as an
        // error value too, and readers can show it.
        try {
            return std::make_shared<InventorySummaryValue>(InventorySummaryValue::data(
                    ref.watch(productRepositoryProvider)->getInventorySummary()));
        } catch (...) {
            return std::make_shared<InventorySummaryValue>(
                    InventorySummaryValue::error(std::current_exception()));
        }
    }
};

const Provider<QStringList> categoryPoolProvider {
    "categoryPoolProvider",
    [](Ref &ref) {
        const QStringList loaded = *ref.watch(productCategoriesProvider);
        std::optional<QString> pool;
        // While the settings hold no value the pool stays unset, and the names on offer are worked
        // out without it.
        if (const Settings *settings = ref.watch(settingsNotifierProvider)->state().valueOrNull())
            pool = settings->vatCategories;
        // A blank pool is a normal case and is not logged; a text such as "abc" is. The warning
        // changes nothing else: offeredNames gets the text either way.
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
