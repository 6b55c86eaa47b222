/*
 * Decides which customer repository the providers share: an override of the first provider wins,
 * while its default, a null pointer, makes the second build the SQLite one.
 */
#include "providers/customers/customer_repository_provider.h"

#include "infrastructure/repositories/sqlite_customer_repository.h"

namespace korvane {

const Provider<ICustomerRepository> coreNextCustomerRepositoryProvider {
    "coreNextCustomerRepositoryProvider",
    [](Ref &) {
        return std::shared_ptr<ICustomerRepository>();
    }
};

const Provider<ICustomerRepository> customerRepositoryProvider {
    "customerRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ICustomerRepository> {
        if (auto coreNext = ref.watch(coreNextCustomerRepositoryProvider))
            return coreNext;
        // Reached only in the fallback, so with an override the gateway is not watched here.
        return std::make_shared<SqliteCustomerRepository>(ref.watch(dbGatewayProvider));
    }
};

} // namespace korvane
