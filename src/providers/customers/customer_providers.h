#pragma once

#include "domain/services/customer_search_service.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "providers/app/provider_helpers.h"
#include "providers/customers/customer_list_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/customers_controller.h"
#include "providers/customers/ledger_providers.h"
#include "providers/orders/transaction_items.h"

#include <QHash>
#include <QMap>

namespace korvane {

extern const Provider<CustomerSearchService> customerSearchServiceProvider;

// The four customer lists; each lives as long as the application.
extern const Provider<CustomersController> customersControllerProvider;
extern const Provider<SalesCustomersController> salesCustomersControllerProvider;
extern const Provider<OrdersCustomersController> ordersCustomersControllerProvider;
extern const Provider<CollectionCustomersController> collectionCustomersControllerProvider;

using CustomerDetailValue = AsyncValue<std::optional<CustomerEntity>>;
using BalanceDetailsValue = AsyncValue<QMap<QString, double>>;
using CustomerLookupValue = AsyncValue<QHash<QString, QString>>;
using BalanceSummaryValue = AsyncValue<CustomerBalanceSummary>;
using TransactionsValue = AsyncValue<QList<FinancialTransactionEntity>>;
using TransactionItemsValue = AsyncValue<QList<Json>>;

// One active customer with its debt dates; none for an empty or unknown id.
extern const ProviderFamily<CustomerDetailValue, QString> customerDetailProvider;

// The collection screen's customer: the same provider, so a collection refreshes both screens.
inline const auto &collectionCustomerDetailProvider = customerDetailProvider;

// "balance", "totalDebt" and "totalPaid" of one customer.
extern const ProviderFamily<BalanceDetailsValue, QString> customerBalanceDetailsProvider;

// One customer's ledger rows.
extern const ProviderFamily<TransactionsValue, QString> customerTransactionsProvider;

// The line items behind a ledger row, {"name", "quantity", "unit_price"} each. Keyed by the
// row's reference id, the only part of the row the lookup reads, so rows of one sale share it.
extern const ProviderFamily<TransactionItemsValue, QString> transactionItemsProvider;

// The selected tab of a customer's account screen (0: ledger, 1: escrow), kept while any screen
// of that customer is open and back at 0 after.
using DetailTabSetting = StateNotifier<int>;
extern const ProviderFamily<DetailTabSetting, QString> customerActiveDetailTabProvider;

// Customer id to display name, deleted customers included, for the screens that show past
// sales and orders.
extern const Provider<CustomerLookupValue> customerLookupMapProvider;

// The customers screen's totals for its search text; its balance filter does not narrow them.
extern const Provider<BalanceSummaryValue> customerBalanceSummaryProvider;

} // namespace korvane
