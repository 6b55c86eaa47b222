/*
 * Declares the shared access points for reading, cancelling and changing orders. Both services are
 * built on the repository provided here, so reads and writes go to the same store.
 */
#pragma once

#include "domain/repositories/i_order_repository.h"
#include "infrastructure/orders/order_cancellation_service.h"
#include "infrastructure/orders/order_command_service.h"
#include "platform/container/container.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/sales/sales_service_providers.h"
#include "providers/sync/sync_trigger_providers.h"

namespace korvane {

// Typed as the interface, so users do not depend on how orders are stored.
extern const Provider<IOrderRepository> orderRepositoryProvider;

extern const Provider<OrderCancellationService> orderCancellationServiceProvider;

// The order writes the orders list's state holder calls.
extern const Provider<OrderCommandService> orderCommandServiceProvider;

} // namespace korvane
