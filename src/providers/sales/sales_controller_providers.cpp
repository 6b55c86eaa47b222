/*
 * Registers the sales controller together with the engine switch and the two executors it reads.
 * By default the legacy engine is used: the switch starts false and both executors are empty, so
 * switching over without supplying them makes sales and returns throw.
 */
#include "providers/sales/sales_controller_providers.h"

namespace korvane {

const Provider<StateNotifier<bool>> coreNextSalesEngineEnabledProvider {
    "coreNextSalesEngineEnabledProvider",
    [](Ref &) {
        // A state holder and not a plain value, so the engine can be switched while the program
        // runs.
        return std::make_shared<StateNotifier<bool>>(false);
    }
};

const Provider<CoreNextSaleExecutor> coreNextSaleExecutorProvider {
    "coreNextSaleExecutorProvider",
    [](Ref &) {
        return std::shared_ptr<CoreNextSaleExecutor>();
    }
};

const Provider<CoreNextRefundExecutor> coreNextRefundExecutorProvider {
    "coreNextRefundExecutorProvider",
    [](Ref &) {
        return std::shared_ptr<CoreNextRefundExecutor>();
    }
};

const Provider<SalesController> salesControllerProvider { "salesControllerProvider",
                                                          detail::builtHolder<SalesController>() };

} // namespace korvane
