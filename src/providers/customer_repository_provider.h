#pragma once

#include "domain/repositories/i_customer_repository.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "providers/database_providers.h"

namespace korvane {

// Empty unless the start-up overrides it with the Core Next repository; the choice holds for the
// whole process.
inline const Provider<ICustomerRepository> coreNextCustomerRepositoryProvider {
    "coreNextCustomerRepositoryProvider",
    [](Ref &) {
        return std::shared_ptr<ICustomerRepository>();
    }
};

// The Core Next repository when one was registered, else the legacy accounts over the gateway.
inline const Provider<ICustomerRepository> customerRepositoryProvider {
    "customerRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ICustomerRepository> {
        if (auto coreNext = ref.watch(coreNextCustomerRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteCustomerRepository>(ref.watch(dbGatewayProvider));
    }
};

} // namespace korvane
