#pragma once

#include "domain/events/event_publisher.h"
#include "domain/repositories/i_business_profile_repository.h"
#include "domain/repositories/i_database_health_repository.h"
#include "domain/repositories/i_product_repository.h"
#include "infrastructure/repositories/sqlite_business_profile_repository.h"
#include "infrastructure/repositories/sqlite_database_health_repository.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "providers/database_providers.h"
#include "providers/dataset_providers.h"

#include <QList>

namespace korvane {

// Empty unless the start-up overrides it with the Core Next repository; the choice holds for the
// whole process.
inline const Provider<IProductRepository> coreNextProductRepositoryProvider {
    "coreNextProductRepositoryProvider",
    [](Ref &) {
        return std::shared_ptr<IProductRepository>();
    }
};

// The Core Next repository when one was registered, else the legacy catalogue over the gateway,
// served from the market-price dataset while one is mounted.
inline const Provider<IProductRepository> productRepositoryProvider {
    "productRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IProductRepository> {
        if (auto coreNext = ref.watch(coreNextProductRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteProductRepository>(ref.watch(dbGatewayProvider),
                                                         ref.watch(datasetLoaderServiceProvider));
    }
};

// The shop's identity row over the gateway.
inline const Provider<IBusinessProfileRepository> businessProfileRepositoryProvider {
    "businessProfileRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IBusinessProfileRepository> {
        return std::make_shared<SqliteBusinessProfileRepository>(ref.watch(dbGatewayProvider));
    }
};

// Takes nothing from the gateway, but is rebuilt with it.
inline const Provider<IDatabaseHealthRepository> databaseHealthRepositoryProvider {
    "databaseHealthRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IDatabaseHealthRepository> {
        ref.watch(dbGatewayProvider);
        return std::make_shared<SqliteDatabaseHealthRepository>();
    }
};

// The process-wide bus; the container never owns it.
inline const Provider<EventPublisher> eventPublisherProvider {
    "eventPublisherProvider",
    [](Ref &) {
        return std::shared_ptr<EventPublisher>(&EventPublisher::instance(),
                                               [](EventPublisher *) {});
    }
};

// Active products with at most 5 in stock; invalidate to read again.
inline const Provider<QList<ProductEntity>> lowStockProductsProvider {
    "lowStockProductsProvider",
    [](Ref &ref) {
        return std::make_shared<QList<ProductEntity>>(
                ref.watch(productRepositoryProvider)->getLowStockProducts(5));
    }
};

// Every active product; invalidate to read again.
inline const Provider<QList<ProductEntity>> allProductsProvider {
    "allProductsProvider",
    [](Ref &ref) {
        return std::make_shared<QList<ProductEntity>>(
                ref.watch(productRepositoryProvider)->findAll());
    }
};

} // namespace korvane
