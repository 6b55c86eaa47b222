#pragma once

#include "domain/services/customer_search_service.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "providers/provider_helpers.h"
#include "providers/customer_list_providers.h"
#include "providers/customer_repository_provider.h"
#include "providers/customers_controller.h"
#include "providers/ledger_providers.h"
#include "providers/transaction_items.h"

#include <QHash>
#include <QMap>

namespace korvane {


inline const Provider<CustomerSearchService> customerSearchServiceProvider {
    "customerSearchServiceProvider",
    [](Ref &ref) {
        return std::make_shared<CustomerSearchService>(ref.watch(customerRepositoryProvider));
    }
};

// The four customer lists; each lives as long as the application.
inline const Provider<CustomersController> customersControllerProvider {
    "customersControllerProvider", detail::builtHolder<CustomersController>()
};
inline const Provider<SalesCustomersController> salesCustomersControllerProvider {
    "salesCustomersControllerProvider", detail::builtHolder<SalesCustomersController>()
};
inline const Provider<OrdersCustomersController> ordersCustomersControllerProvider {
    "ordersCustomersControllerProvider", detail::builtHolder<OrdersCustomersController>()
};
inline const Provider<CollectionCustomersController> collectionCustomersControllerProvider {
    "collectionCustomersControllerProvider",
    detail::builtHolder<CollectionCustomersController>()
};

using CustomerDetailValue = AsyncValue<std::optional<CustomerEntity>>;
using BalanceDetailsValue = AsyncValue<QMap<QString, double>>;
using CustomerLookupValue = AsyncValue<QHash<QString, QString>>;
using BalanceSummaryValue = AsyncValue<CustomerBalanceSummary>;
using TransactionsValue = AsyncValue<QList<FinancialTransactionEntity>>;
using TransactionItemsValue = AsyncValue<QList<Json>>;

// One active customer with its debt dates; none for an empty or unknown id.
inline const ProviderFamily<CustomerDetailValue, QString> customerDetailProvider {
    "customerDetailProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(customerRepositoryProvider);
        return detail::readValue<std::optional<CustomerEntity>>(
                [&]() -> std::optional<CustomerEntity> {
                    if (id.isEmpty())
                        return std::nullopt;
                    return repository->findById(id);
                });
    }
};

// The collection screen's customer: the same provider, so a collection refreshes both screens.
inline const auto &collectionCustomerDetailProvider = customerDetailProvider;

// "balance", "totalDebt" and "totalPaid" of one customer.
inline const ProviderFamily<BalanceDetailsValue, QString> customerBalanceDetailsProvider {
    "customerBalanceDetailsProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(customerRepositoryProvider);
        return detail::readValue<QMap<QString, double>>([&] {
            QMap<QString, double> details;
            details.insert(QStringLiteral("balance"), repository->getBalance(id));
            details.insert(QStringLiteral("totalDebt"), repository->getTotalDebt(id));
            details.insert(QStringLiteral("totalPaid"), repository->getTotalPaid(id));
            return details;
        });
    }
};

// One customer's ledger rows.
inline const ProviderFamily<TransactionsValue, QString> customerTransactionsProvider {
    "customerTransactionsProvider",
    [](Ref &ref, const QString &customerId) {
        auto ledger = ref.watch(financialTransactionRepositoryProvider);
        return detail::readValue<QList<FinancialTransactionEntity>>(
                [&] { return ledger->getByCustomerId(customerId); });
    }
};

// The line items behind a ledger row, {"name", "quantity", "unit_price"} each. Keyed by the
// row's reference id, the only part of the row the lookup reads, so rows of one sale share it.
inline const ProviderFamily<TransactionItemsValue, QString> transactionItemsProvider {
    "transactionItemsProvider",
    [](Ref &ref, const QString &referenceId) {
        auto orders = ref.watch(orderItemsLookupProvider);
        auto sales = ref.watch(saleRepositoryProvider);
        auto products = ref.watch(productRepositoryProvider);
        return detail::readValue<QList<Json>>(
                [&] { return transactionItems(referenceId, *orders, *sales, *products); });
    }
};

// The selected tab of a customer's account screen (0: ledger, 1: escrow), kept while any screen
// of that customer is open and back at 0 after.
using DetailTabSetting = StateNotifier<int>;
inline const ProviderFamily<DetailTabSetting, QString> customerActiveDetailTabProvider {
    "customerActiveDetailTabProvider",
    [](Ref &, const QString &) {
        return std::make_shared<DetailTabSetting>(0);
    },
    AutoDispose::Yes
};

// Customer id to display name, deleted customers included, for the screens that show past
// sales and orders.
inline const Provider<CustomerLookupValue> customerLookupMapProvider {
    "customerLookupMapProvider",
    [](Ref &ref) {
        auto repository = ref.watch(customerRepositoryProvider);
        return detail::readValue<QHash<QString, QString>>([&] {
            return repository->getLookupMap();
        });
    }
};

// The customers screen's totals for its search text; its balance filter does not narrow them.
inline const Provider<BalanceSummaryValue> customerBalanceSummaryProvider {
    "customerBalanceSummaryProvider",
    [](Ref &ref) {
        auto repository = ref.watch(customerRepositoryProvider);
        const QString query = ref.watch(customerSearchQueryProvider)->state();
        return detail::readValue<CustomerBalanceSummary>([&] {
            return repository->getBalanceSummary(query);
        });
    }
};

} // namespace korvane
