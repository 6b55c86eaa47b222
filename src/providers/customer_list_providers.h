#pragma once

#include "domain/repositories/customer_query_enums.h"
#include "providers/product_filter_providers.h"

namespace korvane {

using BalanceFilterSetting = StateNotifier<CustomerBalanceFilter>;
using SortOptionSetting = StateNotifier<CustomerSortOption>;

// Each customer list's own search text, so typing in one picker leaves the other lists and the
// customers screen's summary alone. They live as long as the application.
inline const Provider<TextSetting> customerSearchQueryProvider { "customerSearchQueryProvider",
                                                                 detail::emptyText() };
inline const Provider<TextSetting> salesCustomerSearchQueryProvider {
    "salesCustomerSearchQueryProvider", detail::emptyText()
};
inline const Provider<TextSetting> ordersCustomerSearchQueryProvider {
    "ordersCustomerSearchQueryProvider", detail::emptyText()
};
inline const Provider<TextSetting> collectionCustomerSearchQueryProvider {
    "collectionCustomerSearchQueryProvider", detail::emptyText()
};

// Only the customers screen filters by balance and sorts.
inline const Provider<BalanceFilterSetting> customerBalanceFilterProvider {
    "customerBalanceFilterProvider",
    [](Ref &) {
        return std::make_shared<BalanceFilterSetting>(CustomerBalanceFilter::all);
    }
};
inline const Provider<SortOptionSetting> customerSortOptionProvider {
    "customerSortOptionProvider",
    [](Ref &) {
        return std::make_shared<SortOptionSetting>(CustomerSortOption::nameAsc);
    }
};

// True while a further page of the customers screen's list is loading.
inline const Provider<FlagSetting> customerLoadingMoreProvider {
    "customerLoadingMoreProvider",
    [](Ref &) {
        return std::make_shared<FlagSetting>(false);
    }
};

} // namespace korvane
