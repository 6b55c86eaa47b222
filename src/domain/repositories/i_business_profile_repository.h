#pragma once

#include "domain/models/business_profile.h"

#include <optional>

namespace korvane {

// The shop's identity row. Calls are synchronous and report failures as exceptions.
class IBusinessProfileRepository
{
public:
    virtual ~IBusinessProfileRepository() = default;

    // The first row, or none when the table is empty.
    virtual std::optional<BusinessProfile> getProfile() = 0;
    // Inserts the profile, or overwrites the stored row (whatever id `profile` carries).
    virtual void saveProfile(const BusinessProfile &profile) = 0;
};

} // namespace korvane
