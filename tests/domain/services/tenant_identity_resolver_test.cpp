/*
 * Checks when two tenant ids count as the same. Both are trimmed, lower-cased and replaced by a
 * configured alias before they are compared, so the test first puts its own environment
 * configuration in place and then runs pairs through matches.
 */
#include "config/environment_config.h"
#include "domain/services/tenant_identity_resolver.h"
#include "support/test_support.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TenantIdentityResolver, ComparesTrimmedLowerCasedIdsAndConfiguredAliases)
{
    QProcessEnvironment env;
    // Of the three comma-separated parts only the first has text on both sides of the "=", so one
    // alias remains, with its blanks trimmed.
    env.insert(QStringLiteral("KORVANE_TENANT_ALIASES"),
               QStringLiteral(" comp-1712345678901-0a1b2c3d = korvane ,broken,=x"));
    ScopedEnvironmentConfig config(EnvironmentConfig::fromEnvironment(env));
    ASSERT_EQ(EnvironmentConfig::current().tenantAliases.size(), 1);

    struct Case
    {
        std::optional<QString> first;
        QString second;
        bool matches;
    };
    // A missing or blank id matches nothing, not even another blank one.
    const std::vector<Case> cases = {
        { QStringLiteral("  Comp-ABC "), QStringLiteral("comp-abc"), true },
        { QStringLiteral("comp-abc"), QString(), false },
        { QStringLiteral("   "), QStringLiteral(""), false },
        { std::nullopt, QStringLiteral("comp-abc"), false },
        { QStringLiteral("comp-1712345678901-0a1b2c3d"), QStringLiteral("KORVANE"), true },
        { QStringLiteral("comp-1712345678901-0a1b2c3d"), QStringLiteral("comp-other"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.value_or(QStringLiteral("<none>")) + QStringLiteral(" / ") + c.second);
        EXPECT_EQ(TenantIdentityResolver::matches(c.first, c.second), c.matches);
    }
    EXPECT_EQ(TenantIdentityResolver::normalize(QStringLiteral(" comp-1712345678901-0a1b2c3d ")),
              QStringLiteral("korvane"));
}

} // namespace
} // namespace korvane
