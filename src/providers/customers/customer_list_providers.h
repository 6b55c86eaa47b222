#pragma once

#include "domain/repositories/customer_query_enums.h"
#include "providers/catalog/product_filter_providers.h"

namespace korvane {

using BalanceFilterSetting = StateNotifier<CustomerBalanceFilter>;
using SortOptionSetting = StateNotifier<CustomerSortOption>;

// Each customer list's own search text, so typing in one picker leaves the other lists and the
// customers screen's summary alone. They live as long as the application.
extern const Provider<TextSetting> customerSearchQueryProvider;
extern const Provider<TextSetting> salesCustomerSearchQueryProvider;
extern const Provider<TextSetting> ordersCustomerSearchQueryProvider;
extern const Provider<TextSetting> collectionCustomerSearchQueryProvider;

// Only the customers screen filters by balance and sorts.
extern const Provider<BalanceFilterSetting> customerBalanceFilterProvider;
extern const Provider<SortOptionSetting> customerSortOptionProvider;

// True while a further page of the customers screen's list is loading.
extern const Provider<FlagSetting> customerLoadingMoreProvider;

} // namespace korvane
