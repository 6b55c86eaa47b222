#pragma once

#include "domain/repositories/i_customer_repository.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"

namespace korvane {

// The customer accounts, legacy or Core Next; the customer repository gives the factory.
inline const Provider<ICustomerRepository> customerRepositoryProvider {
    "customerRepositoryProvider",
    [](Ref &) -> std::shared_ptr<ICustomerRepository> {
        throw StateError(QStringLiteral("customerRepositoryProvider has no repository yet"));
    }
};

} // namespace korvane
