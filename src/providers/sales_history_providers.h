#pragma once

#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "providers/ledger_providers.h"
#include "providers/provider_helpers.h"
#include "providers/sales_history_controller.h"

#include <optional>

namespace korvane {

inline const Provider<SalesHistoryController> salesHistoryControllerProvider {
    "salesHistoryControllerProvider", detail::builtHolder<SalesHistoryController>()
};

// True while the history loads a further page, for the spinner under the list.
inline const Provider<StateNotifier<bool>> salesHistoryLoadingMoreProvider {
    "salesHistoryLoadingMoreProvider",
    [](Ref &) {
        return std::make_shared<StateNotifier<bool>>(false);
    }
};

using SaleDetailValue = AsyncValue<std::optional<SaleEntity>>;

// One sale with its lines, or none.
inline const ProviderFamily<SaleDetailValue, QString> saleDetailProvider {
    "saleDetailProvider",
    [](Ref &ref, const QString &saleId) {
        auto repository = ref.watch(saleRepositoryProvider);
        return detail::readValue<std::optional<SaleEntity>>(
                [&] { return repository->findById(saleId); });
    }
};

} // namespace korvane
