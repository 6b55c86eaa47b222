#pragma once

#include "infrastructure/repositories/sqlite_hazelnut_repository.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"
#include "providers/hazelnut_controller.h"
#include "providers/provider_helpers.h"

namespace korvane {

inline const Provider<IHazelnutRepository> hazelnutRepositoryProvider {
    "hazelnutRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IHazelnutRepository> {
        return std::make_shared<SqliteHazelnutRepository>(ref.watch(dbGatewayProvider));
    }
};

inline const Provider<HazelnutController> hazelnutControllerProvider {
    "hazelnutControllerProvider",
    [](Ref &ref) {
        return std::make_shared<HazelnutController>(ref, ref.watch(hazelnutRepositoryProvider));
    }
};

using WarehousesValue = AsyncValue<QList<WarehouseEntity>>;
using WarehouseDetailValue = AsyncValue<std::optional<WarehouseEntity>>;
using WarehouseMovementsValue = AsyncValue<QList<WarehouseHazelnutMovementEntity>>;
using HazelnutEscrowsValue = AsyncValue<QList<CustomerHazelnutEscrowEntity>>;
using HazelnutPriceCutsValue = AsyncValue<QList<HazelnutPriceCutEntity>>;
using EscrowMovementsValue = AsyncValue<QList<CustomerEscrowMovementEntity>>;

// Active warehouses by name; never creates the main warehouse (the controller does).
inline const Provider<WarehousesValue> warehousesProvider {
    "warehousesProvider",
    [](Ref &ref) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<WarehouseEntity>>(
                [&] { return repository->getWarehouses(); });
    },
    AutoDispose::Yes
};

inline const ProviderFamily<WarehouseDetailValue, QString> warehouseDetailProvider {
    "warehouseDetailProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<std::optional<WarehouseEntity>>(
                [&] { return repository->getWarehouseById(id); });
    },
    AutoDispose::Yes
};

inline const ProviderFamily<WarehouseMovementsValue, QString> warehouseMovementsProvider {
    "warehouseMovementsProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<WarehouseHazelnutMovementEntity>>(
                [&] { return repository->getWarehouseMovements(id); });
    },
    AutoDispose::Yes
};

// Open batches of one warehouse with their farmers.
inline const ProviderFamily<HazelnutEscrowsValue, QString> warehouseEscrowsProvider {
    "warehouseEscrowsProvider",
    [](Ref &ref, const QString &id) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<CustomerHazelnutEscrowEntity>>(
                [&] { return repository->getWarehouseEscrows(id); });
    },
    AutoDispose::Yes
};

inline const ProviderFamily<HazelnutEscrowsValue, QString> customerEscrowsProvider {
    "customerEscrowsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<CustomerHazelnutEscrowEntity>>(
                [&] { return repository->getCustomerEscrows(customerId); });
    },
    AutoDispose::Yes
};

inline const ProviderFamily<HazelnutPriceCutsValue, QString> customerPriceCutsProvider {
    "customerPriceCutsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<HazelnutPriceCutEntity>>(
                [&] { return repository->getCustomerPriceCuts(customerId); });
    },
    AutoDispose::Yes
};

inline const ProviderFamily<EscrowMovementsValue, QString> customerEscrowMovementsProvider {
    "customerEscrowMovementsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(hazelnutRepositoryProvider);
        return detail::readValue<QList<CustomerEscrowMovementEntity>>(
                [&] { return repository->getCustomerEscrowMovements(customerId); });
    },
    AutoDispose::Yes
};

} // namespace korvane
