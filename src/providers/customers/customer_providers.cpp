/*
 * Connects the customer screens to the repositories: the list controllers are built here, and the
 * other values are read through detail::readValue() when asked for. The families are keyed by id,
 * so a write can make one customer's views stale and leave the others' alone. A value stays as
 * read until something it watches changes or it is invalidated, which CustomersController does
 * after its writes. Providers name each other only inside their functions, which run later, so the
 * initialization order of the source files does not matter.
 */
#include "providers/customers/customer_providers.h"

namespace korvane {

const Provider<CustomerSearchService> customerSearchServiceProvider {
    "customerSearchServiceProvider",
    [](Ref &ref) {
        return std::make_shared<CustomerSearchService>(ref.watch(customerRepositoryProvider));
    }
};

const Provider<CustomersController> customersControllerProvider {
    "customersControllerProvider", detail::builtHolder<CustomersController>()
};

const Provider<SalesCustomersController> salesCustomersControllerProvider {
    "salesCustomersControllerProvider", detail::builtHolder<SalesCustomersController>()
};

const Provider<OrdersCustomersController> ordersCustomersControllerProvider {
    "ordersCustomersControllerProvider", detail::builtHolder<OrdersCustomersController>()
};

const Provider<CollectionCustomersController> collectionCustomersControllerProvider {
    "collectionCustomersControllerProvider", detail::builtHolder<CollectionCustomersController>()
};

const ProviderFamily<CustomerDetailValue, QString> customerDetailProvider {
    "customerDetailProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(customerRepositoryProvider);
        // The read captures by reference, so readValue() has to run it before this function
        // returns.
        return detail::readValue<std::optional<CustomerEntity>>(
                [&]() -> std::optional<CustomerEntity> {
                    // An empty id is answered without a query.
                    if (id.isEmpty())
                        return std::nullopt;
                    return repository->findById(id);
                });
    }
};

const ProviderFamily<BalanceDetailsValue, QString> customerBalanceDetailsProvider {
    "customerBalanceDetailsProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(customerRepositoryProvider);
        return detail::readValue<QMap<QString, double>>([&] {
            // Filled from three separate reads into a local map, so a read that throws leaves no
            // half-filled result behind.
            QMap<QString, double> details;
            details.insert(QStringLiteral("balance"), repository->getBalance(id));
            details.insert(QStringLiteral("totalDebt"), repository->getTotalDebt(id));
            details.insert(QStringLiteral("totalPaid"), repository->getTotalPaid(id));
            return details;
        });
    }
};

const ProviderFamily<TransactionsValue, QString> customerTransactionsProvider {
    "customerTransactionsProvider",
    [](Ref &ref, const QString &customerId) {
        auto ledger = ref.watch(financialTransactionRepositoryProvider);
        return detail::readValue<QList<FinancialTransactionEntity>>(
                [&] { return ledger->getByCustomerId(customerId); });
    }
};

const ProviderFamily<TransactionItemsValue, QString> transactionItemsProvider {
    "transactionItemsProvider",
    [](Ref &ref, const QString &referenceId) {
        auto orders = ref.watch(orderItemsLookupProvider);
        auto sales = ref.watch(saleRepositoryProvider);
        auto products = ref.watch(productRepositoryProvider);
        // transactionItems() takes plain references; the shared pointers above keep the three
        // sources alive during the call.
        return detail::readValue<QList<Json>>(
                [&] { return transactionItems(referenceId, *orders, *sales, *products); });
    }
};

// The id is not read here: it only gives each customer a separate notifier.
const ProviderFamily<DetailTabSetting, QString> customerActiveDetailTabProvider {
    "customerActiveDetailTabProvider",
    [](Ref &, const QString &) { return std::make_shared<DetailTabSetting>(0); },
    AutoDispose::Yes
};

// CustomersController::invalidateAll() makes this map stale after a write, so a renamed customer
// shows up under the new name.
const Provider<CustomerLookupValue> customerLookupMapProvider {
    "customerLookupMapProvider",
    [](Ref &ref) {
        auto repository = ref.watch(customerRepositoryProvider);
        return detail::readValue<QHash<QString, QString>>(
                [&] { return repository->getLookupMap(); });
    }
};

const Provider<BalanceSummaryValue> customerBalanceSummaryProvider {
    "customerBalanceSummaryProvider",
    [](Ref &ref) {
        auto repository = ref.watch(customerRepositoryProvider);
        // The same text drives the customers screen's list, which keeps the totals in step with
        // the search.
        const QString query = ref.watch(customerSearchQueryProvider)->state();
        return detail::readValue<CustomerBalanceSummary>(
                [&] { return repository->getBalanceSummary(query); });
    }
};

} // namespace korvane
