/*
 * Turns an opened Core Next database into container overrides and packages that step for the
 * cut-over gate. A request first goes through the routing check, which also opens the database;
 * only on success is the override list built over the database it returned. A second function
 * loads such a list into a short-lived container to find out what it really provides. The override
 * factories share ownership of the database, so it stays open to them after the request is
 * finished.
 */
#include "providers/app/core_next_routing_overrides.h"

#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/domain/usecases/core_refund_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"
#include "core_next/infrastructure/routing/dual_database_routing_coordinator.h"
#include "core_next/infrastructure/sales/core_next_sales_bridge.h"
#include "core_next/infrastructure/sales/core_sales_flow_notifier.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"
#include "platform/container/container.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_providers.h"

namespace korvane {

// The repositories are made here at once, while the flag and the executors are left to factories
// that run in the container using them. An empty database pointer is not checked for, so callers
// pass one that was opened successfully.
std::vector<ProviderOverride> CoreNextRoutingOverrides::createRepositoryOverrides(
        std::shared_ptr<core_next::CoreAppDatabase> database, bool enableSalesEngine)
{
    using namespace core_next;
    std::vector<ProviderOverride> overrides {
        coreNextCustomerRepositoryProvider.overrideWithValue(
                CoreNextCustomerRepository::fromCoreAppDatabase(database)),
        coreNextProductRepositoryProvider.overrideWithValue(
                CoreNextProductRepository::fromCoreAppDatabase(database)),
        coreNextFinancialTransactionRepositoryProvider.overrideWithValue(
                CoreNextFinancialTransactionRepository::fromCoreAppDatabase(database)),
    };
    // Without the engine the list stops at three entries, and the sale, refund and sync providers
    // keep their own defaults.
    if (!enableSalesEngine)
        return overrides;
    overrides.push_back(coreNextSaleRepositoryProvider.overrideWithValue(
            CoreNextSaleRepository::fromCoreAppDatabase(database)));
    // A factory rather than a ready value gives each container its own notifier, so a state change
    // in one does not show in another built from the same list.
    overrides.push_back(coreNextSalesEngineEnabledProvider.overrideWith(
            [](Ref &) { return std::make_shared<StateNotifier<bool>>(true); }));
    // A sale passes from the bridge's executor to the adapter, then the flow notifier, then the
    // checkout use case. The bridge and the use case must work on the same database, which is why
    // the one captured pointer goes to both.
    overrides.push_back(coreNextSaleExecutorProvider.overrideWith([database](Ref &) {
        auto adapter = std::make_shared<SalesEngineAdapter>(std::make_shared<CoreSalesFlowNotifier>(
                std::make_shared<CoreCheckoutUseCase>(database)));
        return std::make_shared<CoreNextSaleExecutor>(
                CoreNextSalesBridge::createSaleExecutor(database, std::move(adapter)));
    }));
    overrides.push_back(coreNextRefundExecutorProvider.overrideWith([database](Ref &) {
        return std::make_shared<CoreNextRefundExecutor>(
                CoreNextSalesBridge::createRefundExecutor(database));
    }));
    // The sync run also takes the reference of the container that builds it, so this cannot be
    // prepared as a value up front.
    overrides.push_back(coreNextSyncExecutorProvider.overrideWith(
            [database](Ref &ref) { return coreNextSyncRun(ref, database); }));
    return overrides;
}

// Neither function captures anything, so the generator can be stored for the life of the process
// without keeping a database or a container alive.
core_next::RuntimeOverrideGenerator CoreNextRoutingOverrides::runtimeOverrideGenerator()
{
    core_next::RuntimeOverrideGenerator generator;
    generator.generate = [](const core_next::RuntimeOverrideRequest &request)
            -> std::optional<std::vector<ProviderOverride>> {
        core_next::DatabaseRoutingCheckOptions options;
        options.dbFactory = request.dbFactory;
        options.integrityVerified = request.targetIntegrityVerified;
        options.deadline = request.deadline;
        const core_next::DualDatabaseRoutingResult routing
                = core_next::DualDatabaseRoutingCoordinator::resolveAndOpen(
                        request.legacyDbPath,
                        request.requestedTenantId,
                        request.targetDbPath,
                        options);
        // No list at all means the routing refused. A success always yields at least four
        // overrides, so a caller can tell the two apart without looking inside the list.
        if (!routing.isSuccess())
            return std::nullopt;
        std::vector<ProviderOverride> overrides
                = createRepositoryOverrides(routing.database, request.enableSalesEngine);
        // Copied out because the factory below may run after the request, which is only a
        // reference here, has gone.
        const bool enabled = request.enableSalesEngine;
        // With the engine off this is the list's only flag entry, giving 3 + 1 = 4 overrides, and
        // it states false outright. With the engine on it is a second one, giving 8 + 1 = 9; both
        // say true, so it does not matter which of them wins.
        overrides.push_back(coreNextSalesEngineEnabledProvider.overrideWith(
                [enabled](Ref &) { return std::make_shared<StateNotifier<bool>>(enabled); }));
        return overrides;
    };
    generator.inspectSalesEngine = [](const std::vector<ProviderOverride> &overrides) {
        // The reads below run the factories in this container, so they test that the bindings can
        // be built and not merely that they are listed. Only the four booleans leave; the
        // container goes at the end of the call.
        Container probe(overrides);
        core_next::SalesEngineBindings bindings;
        const auto engine = probe.read(coreNextSalesEngineEnabledProvider);
        // A missing flag holder counts as a disabled engine.
        bindings.engineEnabled = engine && engine->state();
        bindings.saleExecutor = probe.read(coreNextSaleExecutorProvider) != nullptr;
        bindings.refundExecutor = probe.read(coreNextRefundExecutorProvider) != nullptr;
        bindings.saleRepository = probe.read(coreNextSaleRepositoryProvider) != nullptr;
        return bindings;
    };
    return generator;
}

void CoreNextRoutingOverrides::installRuntimeOverrideGenerator()
{
    core_next::PilotCutoverGate::setRuntimeOverrideGenerator(runtimeOverrideGenerator());
}

} // namespace korvane
