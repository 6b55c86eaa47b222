/*
 * Provides the history controller, its loading flag and a lookup of single sales by id.
 */
#include "providers/sales/sales_history_providers.h"

namespace korvane {

const Provider<SalesHistoryController> salesHistoryControllerProvider {
    "salesHistoryControllerProvider", detail::builtHolder<SalesHistoryController>()
};

// SalesHistoryController::setLoadingMore writes this flag.
const Provider<StateNotifier<bool>> salesHistoryLoadingMoreProvider {
    "salesHistoryLoadingMoreProvider",
    [](Ref &) {
        return std::make_shared<StateNotifier<bool>>(false);
    }
};

const ProviderFamily<SaleDetailValue, QString> saleDetailProvider {
    "saleDetailProvider",
    [](Ref &ref, const QString &saleId) {
        auto repository = ref.watch(saleRepositoryProvider);
        // The optional inside the async value keeps a sale that was not found apart from an error.
        return detail::readValue<std::optional<SaleEntity>>(
                [&] { return repository->findById(saleId); });
    }
};

} // namespace korvane
