#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace korvane {

// Compares tenant (company) ids as the database routing and the cut-over gate need: blanks
// around an id and its capitals do not count, and the few company ids that stand for a named
// tenant (configuration, EnvironmentConfig::tenantAliases) compare as that name.
class TenantIdentityResolver
{
public:
    // Trimmed; empty for an empty id; the alias of a configured id; otherwise lower-cased.
    static QString normalize(const QString &id);
    static QString normalize(const QString &id, const QMap<QString, QString> &aliases);

    // True only when both ids normalise to the same non-empty text; false without a first id.
    static bool matches(const std::optional<QString> &first, const QString &second);
};

} // namespace korvane
