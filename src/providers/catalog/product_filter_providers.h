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
extern const Provider<TextSetting> productSearchQueryProvider;
extern const Provider<OptionalTextSetting> productCategoryFilterProvider;

extern const Provider<TextSetting> salesProductSearchQueryProvider;
extern const Provider<OptionalTextSetting> salesProductCategoryFilterProvider;
extern const Provider<OptionalTextSetting> salesProductStockFilterProvider;
extern const Provider<OptionalTextSetting> salesProductSortProvider;

extern const Provider<TextSetting> ordersProductSearchQueryProvider;
extern const Provider<OptionalTextSetting> ordersProductCategoryFilterProvider;
extern const Provider<OptionalTextSetting> ordersProductStockFilterProvider;
extern const Provider<OptionalTextSetting> ordersProductSortProvider;

// True while any of the three lists loads a further page.
extern const Provider<FlagSetting> productLoadingMoreProvider;

// The catalogue's category names as the lists last loaded them; emptied (set to an empty list)
// after a category is added to the pool, a catalogue change pulled by the sync, and data resets.
extern const Provider<TextListSetting> productCategoriesStateProvider;

extern const Provider<QStringList> productCategoriesProvider;

} // namespace korvane
