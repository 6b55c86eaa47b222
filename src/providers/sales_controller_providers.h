/*
 * Defines the sales controller's provider and the engine switch with its defaults: the flag is off
 * and both executors are null, so whoever reads an executor must be ready for none. The
 * definitions are inline, so all files that include them share the same provider objects.
 */
#pragma once

#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "providers/provider_helpers.h"
#include "providers/sales_controller.h"

namespace korvane {

// The cut-over overrides these three once Core Next records the sales.
inline const Provider<StateNotifier<bool>> coreNextSalesEngineEnabledProvider {
    "coreNextSalesEngineEnabledProvider",
    [](Ref &) {
        return std::make_shared<StateNotifier<bool>>(false);
    }
};
inline const Provider<CoreNextSaleExecutor> coreNextSaleExecutorProvider {
    "coreNextSaleExecutorProvider",
    [](Ref &) {
        // A null pointer, not an executor that does nothing.
        return std::shared_ptr<CoreNextSaleExecutor>();
    }
};
inline const Provider<CoreNextRefundExecutor> coreNextRefundExecutorProvider {
    "coreNextRefundExecutorProvider",
    [](Ref &) {
        return std::shared_ptr<CoreNextRefundExecutor>();
    }
};

inline const Provider<SalesController> salesControllerProvider {
    "salesControllerProvider", detail::builtHolder<SalesController>()
};

} // namespace korvane
