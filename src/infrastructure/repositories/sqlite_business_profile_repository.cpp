#include "infrastructure/repositories/sqlite_business_profile_repository.h"

#include "platform/clock/clock.h"

namespace korvane {
namespace {

const QString kProfileTable = QStringLiteral("business_profile");

} // namespace

SqliteBusinessProfileRepository::SqliteBusinessProfileRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

std::optional<BusinessProfile> SqliteBusinessProfileRepository::getProfile()
{
    const Rows rows = m_gateway->query(kProfileTable, QueryOptions { .limit = 1 });
    if (rows.empty())
        return std::nullopt;
    return BusinessProfile::fromMap(rows.front());
}

void SqliteBusinessProfileRepository::saveProfile(const BusinessProfile &profile)
{
    const auto stored = getProfile();
    if (!stored) {
        m_gateway->insert(kProfileTable, profile.toMap());
        return;
    }
    m_gateway->update(kProfileTable,
                      profile.copyWith(Clock::instance().now()).toMap(),
                      QStringLiteral("id = ?"),
                      SqlArgs { Json(*stored->id) });
}

} // namespace korvane
