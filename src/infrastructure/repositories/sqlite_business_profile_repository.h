#pragma once

#include "domain/repositories/i_business_profile_repository.h"
#include "infrastructure/database/gateway/db_gateway.h"

#include <memory>

namespace korvane {

// The business profile row through the database gateway.
class SqliteBusinessProfileRepository final : public IBusinessProfileRepository
{
public:
    explicit SqliteBusinessProfileRepository(std::shared_ptr<DbGateway> gateway);

    std::optional<BusinessProfile> getProfile() override;
    void saveProfile(const BusinessProfile &profile) override;

private:
    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
