#pragma once

#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "providers/app/provider_helpers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_history_controller.h"

#include <optional>

namespace korvane {

extern const Provider<SalesHistoryController> salesHistoryControllerProvider;

// True while the history loads a further page, for the spinner under the list.
extern const Provider<StateNotifier<bool>> salesHistoryLoadingMoreProvider;

using SaleDetailValue = AsyncValue<std::optional<SaleEntity>>;

// One sale with its lines, or none.
extern const ProviderFamily<SaleDetailValue, QString> saleDetailProvider;

} // namespace korvane
