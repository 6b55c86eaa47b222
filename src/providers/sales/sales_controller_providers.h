#pragma once

#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "providers/app/provider_helpers.h"
#include "providers/sales/sales_controller.h"

namespace korvane {

// The cut-over overrides these three once Core Next records the sales.
extern const Provider<StateNotifier<bool>> coreNextSalesEngineEnabledProvider;
extern const Provider<CoreNextSaleExecutor> coreNextSaleExecutorProvider;
extern const Provider<CoreNextRefundExecutor> coreNextRefundExecutorProvider;

extern const Provider<SalesController> salesControllerProvider;

} // namespace korvane
