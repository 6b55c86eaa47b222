#pragma once

#include "platform/container/container.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// A setting a screen writes and the product lists watch: setting an equal value changes
// nothing, any other value rebuilds every list that watches it from its first page.
using TextSetting = StateNotifier<QString>;
using OptionalTextSetting = StateNotifier<std::optional<QString>>;
using FlagSetting = StateNotifier<bool>;
using TextListSetting = StateNotifier<QStringList>;

namespace detail {
inline Provider<TextSetting>::Factory emptyText()
{
    return [](Ref &) {
        return std::make_shared<TextSetting>(QString());
    };
}
inline Provider<OptionalTextSetting>::Factory noText()
{
    return [](Ref &) {
        return std::make_shared<OptionalTextSetting>(std::nullopt);
    };
}
} // namespace detail

// Each list's search text and filters. They live as long as the application, so a screen's
// filters are still set when the user comes back to it. A category is a name exactly as the
// products store it (none: every category); the stock filter is "in_stock" or "critical" and
// the sort key "name_asc", "name_desc", "price_asc", "price_desc", "category" or
// "best_selling" (none: name order), as the repository reads them.
inline const Provider<TextSetting> productSearchQueryProvider { "productSearchQueryProvider",
                                                                detail::emptyText() };
inline const Provider<OptionalTextSetting> productCategoryFilterProvider {
    "productCategoryFilterProvider", detail::noText()
};

inline const Provider<TextSetting> salesProductSearchQueryProvider {
    "salesProductSearchQueryProvider", detail::emptyText()
};
inline const Provider<OptionalTextSetting> salesProductCategoryFilterProvider {
    "salesProductCategoryFilterProvider", detail::noText()
};
inline const Provider<OptionalTextSetting> salesProductStockFilterProvider {
    "salesProductStockFilterProvider", detail::noText()
};
inline const Provider<OptionalTextSetting> salesProductSortProvider { "salesProductSortProvider",
                                                                      detail::noText() };

inline const Provider<TextSetting> ordersProductSearchQueryProvider {
    "ordersProductSearchQueryProvider", detail::emptyText()
};
inline const Provider<OptionalTextSetting> ordersProductCategoryFilterProvider {
    "ordersProductCategoryFilterProvider", detail::noText()
};
inline const Provider<OptionalTextSetting> ordersProductStockFilterProvider {
    "ordersProductStockFilterProvider", detail::noText()
};
inline const Provider<OptionalTextSetting> ordersProductSortProvider { "ordersProductSortProvider",
                                                                       detail::noText() };

// True while any of the three lists loads a further page.
inline const Provider<FlagSetting> productLoadingMoreProvider {
    "productLoadingMoreProvider",
    [](Ref &) {
        return std::make_shared<FlagSetting>(false);
    }
};

// The catalogue's category names as the lists last loaded them; emptied (set to an empty list)
// after a category is added to the pool, a catalogue change pulled by the sync, and data resets.
inline const Provider<TextListSetting> productCategoriesStateProvider {
    "productCategoriesStateProvider",
    [](Ref &) {
        return std::make_shared<TextListSetting>(QStringList());
    }
};

inline const Provider<QStringList> productCategoriesProvider {
    "productCategoriesProvider",
    [](Ref &ref) {
        return std::make_shared<QStringList>(ref.watch(productCategoriesStateProvider)->state());
    }
};

} // namespace korvane
