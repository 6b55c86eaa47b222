#pragma once

#include "domain/repositories/i_customer_repository.h"
#include "providers/app/database_providers.h"

namespace korvane {

// Empty unless the start-up overrides it with the Core Next repository; the choice holds for the
// whole process.
extern const Provider<ICustomerRepository> coreNextCustomerRepositoryProvider;

// The Core Next repository when one was registered, else the legacy accounts over the gateway.
extern const Provider<ICustomerRepository> customerRepositoryProvider;

} // namespace korvane
