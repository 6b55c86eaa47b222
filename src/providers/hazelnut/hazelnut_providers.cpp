/*
 * Wires the hazelnut module into the dependency container: one repository over the database
 * gateway, one controller over that repository, and a set of read views. The views take their rows
 * straight from the repository, while writes go through the controller, which refreshes the views
 * afterwards. Both sides watch the same repository provider. Only the views are marked
 * auto-dispose; the repository and controller are not.
 */
#include "providers/hazelnut/hazelnut_providers.h"

#include "infrastructure/repositories/sqlite_hazelnut_repository.h"

namespace korvane {

const Provider<IHazelnutRepository> hazelnutRepositoryProvider {
    "hazelnutRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IHazelnutRepository> {
        // Looked up when the builder runs, so constructing this global does not itself read the
        // gateway provider.
        return std::make_shared<SqliteHazelnutRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<HazelnutController> hazelnutControllerProvider {
    "hazelnutControllerProvider",
    [](Ref &ref) {
        // The controller takes its Ref by value, so it holds its own copy after this builder's
        // reference parameter has gone.
        return std::make_shared<HazelnutController>(ref, ref.watch(hazelnutRepositoryProvider));
    }
};

const Provider<WarehousesValue> warehousesProvider {
    "warehousesProvider",
    [](Ref &ref) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        // The lambda captures the local repository pointer by reference, so it must run before
        // this builder returns; a deferred read would need a capture by value. The same holds for
        // the views below, which also capture their key.
        return detail::readValue<QList<WarehouseEntity>>(
                [&] { return repository->getWarehouses(); });
    },
    AutoDispose::Yes
};

const ProviderFamily<WarehouseDetailValue, QString> warehouseDetailProvider {
    "warehouseDetailProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        // The optional leaves room for an id that matches no warehouse.
        return detail::readValue<std::optional<WarehouseEntity>>(
                [&] { return repository->getWarehouseById(id); });
    },
    AutoDispose::Yes
};

const ProviderFamily<WarehouseMovementsValue, QString> warehouseMovementsProvider {
    "warehouseMovementsProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<WarehouseHazelnutMovementEntity>>(
                [&] { return repository->getWarehouseMovements(id); });
    },
    AutoDispose::Yes
};

const ProviderFamily<HazelnutEscrowsValue, QString> warehouseEscrowsProvider {
    "warehouseEscrowsProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<CustomerHazelnutEscrowEntity>>(
                [&] { return repository->getWarehouseEscrows(id); });
    },
    AutoDispose::Yes
};

// Has the same type as warehouseEscrowsProvider but is keyed by customer id, so the compiler
// cannot catch a swapped provider or id.
const ProviderFamily<HazelnutEscrowsValue, QString> customerEscrowsProvider {
    "customerEscrowsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<CustomerHazelnutEscrowEntity>>(
                [&] { return repository->getCustomerEscrows(customerId); });
    },
    AutoDispose::Yes
};

const ProviderFamily<HazelnutPriceCutsValue, QString> customerPriceCutsProvider {
    "customerPriceCutsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<HazelnutPriceCutEntity>>(
                [&] { return repository->getCustomerPriceCuts(customerId); });
    },
    AutoDispose::Yes
};

// Separate from the price cuts view, so a write that changes both must refresh both for that
// customer.
const ProviderFamily<EscrowMovementsValue, QString> customerEscrowMovementsProvider {
    "customerEscrowMovementsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<CustomerEscrowMovementEntity>>(
                [&] { return repository->getCustomerEscrowMovements(customerId); });
    },
    AutoDispose::Yes
};

} // namespace korvane
