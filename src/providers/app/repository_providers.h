#pragma once

#include "domain/events/event_publisher.h"
#include "domain/repositories/i_business_profile_repository.h"
#include "domain/repositories/i_database_health_repository.h"
#include "domain/repositories/i_product_repository.h"
#include "providers/app/database_providers.h"
#include "providers/catalog/dataset_providers.h"

#include <QList>

namespace korvane {

// Empty unless the start-up overrides it with the Core Next repository; the choice holds for the
// whole process.
extern const Provider<IProductRepository> coreNextProductRepositoryProvider;

// The Core Next repository when one was registered, else the legacy catalogue over the gateway,
// served from the market-price dataset while one is mounted.
extern const Provider<IProductRepository> productRepositoryProvider;

// The shop's identity row over the gateway.
extern const Provider<IBusinessProfileRepository> businessProfileRepositoryProvider;

// Takes nothing from the gateway, but is rebuilt with it.
extern const Provider<IDatabaseHealthRepository> databaseHealthRepositoryProvider;

// The process-wide bus; the container never owns it.
extern const Provider<EventPublisher> eventPublisherProvider;

// Active products with at most 5 in stock; invalidate to read again.
extern const Provider<QList<ProductEntity>> lowStockProductsProvider;

// Every active product; invalidate to read again.
extern const Provider<QList<ProductEntity>> allProductsProvider;

} // namespace korvane
