/*
 * Chooses the repositories the program works with and reads two product lists through the chosen
 * one. The choice rests on an empty pointer: the Core Next provider yields nothing unless
 * overridden, and the product provider then falls back to the legacy catalogue. The lists are read
 * once when built and kept, so a change in stock does not show by itself.
 */
#include "providers/app/repository_providers.h"

#include "infrastructure/repositories/sqlite_business_profile_repository.h"
#include "infrastructure/repositories/sqlite_database_health_repository.h"
#include "infrastructure/repositories/sqlite_product_repository.h"

namespace korvane {

const Provider<IProductRepository> coreNextProductRepositoryProvider {
    "coreNextProductRepositoryProvider",
    [](Ref &) {
        // Null stands for "not registered", so whoever reads this provider directly must check for
        // it.
        return std::shared_ptr<IProductRepository>();
    }
};

const Provider<IProductRepository> productRepositoryProvider {
    "productRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IProductRepository> {
        // Returning here leaves the gateway and the dataset loader unwatched, so replacing either
        // does not rebuild a Core Next choice.
        if (auto coreNext = ref.watch(coreNextProductRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteProductRepository>(ref.watch(dbGatewayProvider),
                                                         ref.watch(datasetLoaderServiceProvider));
    }
};

const Provider<IBusinessProfileRepository> businessProfileRepositoryProvider {
    "businessProfileRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IBusinessProfileRepository> {
        return std::make_shared<SqliteBusinessProfileRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<IDatabaseHealthRepository> databaseHealthRepositoryProvider {
    "databaseHealthRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IDatabaseHealthRepository> {
        // The result is dropped on purpose: the watch alone ties this repository's rebuild to the
        // gateway.
        ref.watch(dbGatewayProvider);
        return std::make_shared<SqliteDatabaseHealthRepository>();
    }
};

const Provider<EventPublisher> eventPublisherProvider { "eventPublisherProvider", [](Ref &) {
                                                           // The bus is a singleton, so the deleter does
                                                           // nothing; a normal delete would destroy it under
                                                           // its other users.
                                                           return std::shared_ptr<EventPublisher>(
                                                                   &EventPublisher::instance(),
                                                                   [](EventPublisher *) {});
                                                       } };

const Provider<QList<ProductEntity>> lowStockProductsProvider {
    "lowStockProductsProvider",
    [](Ref &ref) {
        // The query runs inside the factory, and nothing here catches its failure, so an exception
        // reaches whoever reads the provider.
        return std::make_shared<QList<ProductEntity>>(
                ref.watch(productRepositoryProvider)->getLowStockProducts(5));
    }
};

const Provider<QList<ProductEntity>> allProductsProvider {
    "allProductsProvider",
    [](Ref &ref) {
        return std::make_shared<QList<ProductEntity>>(
                ref.watch(productRepositoryProvider)->findAll());
    }
};

} // namespace korvane
