#pragma once

#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/provider_helpers.h"
#include "providers/hazelnut/hazelnut_controller.h"

namespace korvane {

extern const Provider<IHazelnutRepository> hazelnutRepositoryProvider;

extern const Provider<HazelnutController> hazelnutControllerProvider;

using WarehousesValue = AsyncValue<QList<WarehouseEntity>>;
using WarehouseDetailValue = AsyncValue<std::optional<WarehouseEntity>>;
using WarehouseMovementsValue = AsyncValue<QList<WarehouseHazelnutMovementEntity>>;
using HazelnutEscrowsValue = AsyncValue<QList<CustomerHazelnutEscrowEntity>>;
using HazelnutPriceCutsValue = AsyncValue<QList<HazelnutPriceCutEntity>>;
using EscrowMovementsValue = AsyncValue<QList<CustomerEscrowMovementEntity>>;

// Active warehouses by name; never creates the main warehouse (the controller does).
extern const Provider<WarehousesValue> warehousesProvider;

extern const ProviderFamily<WarehouseDetailValue, QString> warehouseDetailProvider;

extern const ProviderFamily<WarehouseMovementsValue, QString> warehouseMovementsProvider;

// Open batches of one warehouse with their farmers.
extern const ProviderFamily<HazelnutEscrowsValue, QString> warehouseEscrowsProvider;

extern const ProviderFamily<HazelnutEscrowsValue, QString> customerEscrowsProvider;

extern const ProviderFamily<HazelnutPriceCutsValue, QString> customerPriceCutsProvider;

extern const ProviderFamily<EscrowMovementsValue, QString> customerEscrowMovementsProvider;

} // namespace korvane
