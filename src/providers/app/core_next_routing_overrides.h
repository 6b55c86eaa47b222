#pragma once

// The container overrides that put the program on an opened Core Next database, and the
// cut-over gate's generator that makes them.

#include "core_next/infrastructure/routing/pilot_cutover_gate.h"
#include "platform/container/provider.h"

#include <memory>
#include <vector>

namespace korvane {

namespace core_next {
class CoreAppDatabase;
}

class CoreNextRoutingOverrides
{
public:
    // The customer, product and ledger repositories over `database`; with the sales engine also
    // the sale repository, the engine's flag, the sale and refund executors and the Core Next
    // sync run, in that order (three or eight overrides).
    static std::vector<ProviderOverride>
    createRepositoryOverrides(std::shared_ptr<core_next::CoreAppDatabase> database,
                              bool enableSalesEngine);

    // The gate's generator: the routing check and the opening, then the overrides above followed
    // by the engine's flag set to the requested value; nothing when the routing refused.
    static core_next::RuntimeOverrideGenerator runtimeOverrideGenerator();
    // Fills the gate's process-wide slot with it; once per process before the gate runs.
    static void installRuntimeOverrideGenerator();
};

} // namespace korvane
