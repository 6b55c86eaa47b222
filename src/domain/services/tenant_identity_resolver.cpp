/*
 * Reduces tenant ids to one comparable form and compares them in that form.
 */
#include "domain/services/tenant_identity_resolver.h"

#include "config/environment_config.h"

namespace korvane {

QString TenantIdentityResolver::normalize(const QString &id)
{
    return normalize(id, EnvironmentConfig::current().tenantAliases);
}

QString TenantIdentityResolver::normalize(const QString &id, const QMap<QString, QString> &aliases)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Looked up before lower-casing, so alias keys match with their exact capitals, and the alias
    // is returned as configured.
    const auto alias = aliases.constFind(trimmed);
    if (alias != aliases.constEnd())
        return *alias;
    return trimmed.toLower();
}

bool TenantIdentityResolver::matches(const std::optional<QString> &first, const QString &second)
{
    if (!first)
        return false;
    const QString a = normalize(*first);
    // Two blank ids both normalise to empty and must not match.
    return !a.isEmpty() && a == normalize(second);
}

} // namespace korvane
