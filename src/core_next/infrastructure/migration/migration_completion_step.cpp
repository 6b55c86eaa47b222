#include "core_next/infrastructure/migration/migration_completion_step.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace korvane::core_next::migration {

QString tenantIdForBusinessName(const std::optional<QString> &businessName)
{
    const QString name = businessName.value_or(QString()).toLower();
    if (name.contains(QLatin1String("vindara")))
        return QStringLiteral("vindara");
    if (!businessName)
        return QStringLiteral("legacy_store");
    if (name.contains(QLatin1String("korvane")))
        return QStringLiteral("korvane");
    return QStringLiteral("legacy_store");
}

LegacyBusinessIdentity legacyBusinessIdentity(SQLite::Database &legacy)
{
    LegacyBusinessIdentity identity;
    if (legacyTableExists(legacy, QStringLiteral("settings"))) {
        forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM settings LIMIT 1"), {}, [&](const Row &row) {
            identity.name = textOf(row, { "business_name" });
            identity.taxId = textOf(row, { "business_tax_id" });
        });
    }
    if (!identity.name && legacyTableExists(legacy, QStringLiteral("business_profile"))) {
        forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM business_profile LIMIT 1"), {},
                         [&](const Row &row) {
                             identity.name = textOf(row, { "name" });
                             identity.taxId = textOf(row, { "tax_number" });
                         });
    }
    return identity;
}

int copyRulesOf(SQLite::Database &target)
{
    SQLite::Statement rules(target, "SELECT value FROM app_settings WHERE key = 'legacy_migration_rules'");
    return rules.executeStep() ? std::max(1, rules.getColumn(0).getInt()) : 1;
}

void recordMigrationCompletion(SQLite::Database &legacy, SQLite::Database &target)
{
    const LegacyBusinessIdentity identity = legacyBusinessIdentity(legacy);
    const std::optional<QString> &name = identity.name;
    const std::optional<QString> &taxId = identity.taxId;

    const QStringList columns { QStringLiteral("key"), QStringLiteral("value"),
                                QStringLiteral("updated_at") };
    const auto write = [&](const char *key, const QString &value) {
        writeTargetRow(target, QStringLiteral("app_settings"), columns,
                       { QString::fromLatin1(key), value, nowMs() }, true);
    };
    if (name)
        write("business_name", *name);
    if (taxId)
        write("business_tax_id", *taxId);
    write("tenant_id", tenantIdForBusinessName(name));
    write("legacy_migration_completed", QStringLiteral("true"));
    write("legacy_migration_rules", QString::number(kCopyRules));
}

} // namespace korvane::core_next::migration
