#pragma once

#include "domain/models/customer_entity.h"
#include "domain/repositories/customer_query_enums.h"

#include <optional>

namespace korvane {

// The outcome of the duplicate check before a customer is saved, with the customer that matched.
struct CustomerDuplicateCheckResult
{
    CustomerDuplicateStatus status = CustomerDuplicateStatus::none;
    std::optional<CustomerEntity> customer {};

    // No duplicate: status none and no customer.
    static CustomerDuplicateCheckResult none() { return {}; }
};

} // namespace korvane
