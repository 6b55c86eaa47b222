/*
 * Defines the shared settings behind the product lists: search texts start empty, while optional
 * filters and sort keys start unset. Screens write a setting through its notifier, and what
 * watches it is rebuilt. Category names travel the other way: a list stores what it loaded in a
 * notifier, and a derived provider offers them as a plain list.
 */
#include "providers/catalog/product_filter_providers.h"

namespace korvane {

// The products screen has no stock filter or sort key of its own; its controller passes none for
// both.
const Provider<TextSetting> productSearchQueryProvider { "productSearchQueryProvider",
                                                         detail::emptyText() };

const Provider<OptionalTextSetting> productCategoryFilterProvider { "productCategoryFilterProvider",
                                                                    detail::noText() };

const Provider<TextSetting> salesProductSearchQueryProvider { "salesProductSearchQueryProvider",
                                                              detail::emptyText() };

const Provider<OptionalTextSetting> salesProductCategoryFilterProvider {
    "salesProductCategoryFilterProvider", detail::noText()
};

const Provider<OptionalTextSetting> salesProductStockFilterProvider {
    "salesProductStockFilterProvider", detail::noText()
};

const Provider<OptionalTextSetting> salesProductSortProvider { "salesProductSortProvider",
                                                               detail::noText() };

// A separate set of the same four settings, so filtering the order list leaves the point-of-sale
// list as it was.
const Provider<TextSetting> ordersProductSearchQueryProvider { "ordersProductSearchQueryProvider",
                                                               detail::emptyText() };

const Provider<OptionalTextSetting> ordersProductCategoryFilterProvider {
    "ordersProductCategoryFilterProvider", detail::noText()
};

const Provider<OptionalTextSetting> ordersProductStockFilterProvider {
    "ordersProductStockFilterProvider", detail::noText()
};

const Provider<OptionalTextSetting> ordersProductSortProvider { "ordersProductSortProvider",
                                                                detail::noText() };

// One flag is shared, so it tells that a further page is loading but not which list asked for it.
const Provider<FlagSetting> productLoadingMoreProvider { "productLoadingMoreProvider", [](Ref &) {
                                                            return std::make_shared<FlagSetting>(
                                                                    false);
                                                        } };

const Provider<TextListSetting> productCategoriesStateProvider {
    "productCategoriesStateProvider",
    [](Ref &) {
        return std::make_shared<TextListSetting>(QStringList());
    }
};

// Invalidating this provider only copies the notifier's state again; the catalogue itself is read
// by ProductsController::loadCategories.
const Provider<QStringList> productCategoriesProvider {
    "productCategoriesProvider",
    [](Ref &ref) {
        return std::make_shared<QStringList>(ref.watch(productCategoriesStateProvider)->state());
    }
};

} // namespace korvane
