/*
 * Defines the settings that steer the customer lists: a search text for each list, the customers
 * screen's balance filter and sort order, and its page-loading flag. Each provider hands out a
 * shared notifier; the list controllers and the balance summary watch the search texts, so
 * changing a text is how a screen asks for other rows.
 */
#include "providers/customers/customer_list_providers.h"

namespace korvane {

const Provider<TextSetting> customerSearchQueryProvider { "customerSearchQueryProvider",
                                                          detail::emptyText() };

const Provider<TextSetting> salesCustomerSearchQueryProvider { "salesCustomerSearchQueryProvider",
                                                               detail::emptyText() };

const Provider<TextSetting> ordersCustomerSearchQueryProvider { "ordersCustomerSearchQueryProvider",
                                                                detail::emptyText() };

const Provider<TextSetting> collectionCustomerSearchQueryProvider {
    "collectionCustomerSearchQueryProvider", detail::emptyText()
};

const Provider<BalanceFilterSetting> customerBalanceFilterProvider {
    "customerBalanceFilterProvider",
    [](Ref &) {
        // Starts unfiltered, so the first list shows customers whatever their balance.
        return std::make_shared<BalanceFilterSetting>(CustomerBalanceFilter::all);
    }
};

const Provider<SortOptionSetting> customerSortOptionProvider {
    "customerSortOptionProvider",
    [](Ref &) {
        return std::make_shared<SortOptionSetting>(CustomerSortOption::nameAsc);
    }
};

// CustomersController::loadNextPage() raises and lowers this flag; a first page or a refresh
// leaves it as it is.
const Provider<FlagSetting> customerLoadingMoreProvider { "customerLoadingMoreProvider", [](Ref &) {
                                                             return std::make_shared<FlagSetting>(
                                                                     false);
                                                         } };

} // namespace korvane
