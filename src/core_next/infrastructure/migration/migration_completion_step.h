#pragma once

// The last step of the copy into Core Next: the business's name and tax number, the tenant id the
// copied data is kept under, the flag that says the copy completed and the rules it was copied
// by — written in the run's transaction, so the flag exists only when every step committed with
// it.

#include "core_next/infrastructure/migration/migration_bridge_support.h"

namespace korvane::core_next::migration {

// The tenant id of a business name: "vindara" or "korvane" when the name holds one of them (the
// first wins), else "legacy_store".
QString tenantIdForBusinessName(const std::optional<QString> &businessName);

struct LegacyBusinessIdentity
{
    std::optional<QString> name;
    std::optional<QString> taxId;
};

// The business's name and tax number as the legacy file keeps them (its settings row, else its
// business profile).
LegacyBusinessIdentity legacyBusinessIdentity(SQLite::Database &legacy);

// The rules the copy follows now. A copy made by older rules is made again before it is switched
// to. 1: weighed lines in kilograms; 2: in grams.
constexpr int kCopyRules = 2;

// The rules a completed copy was made by: 1 for a copy that records none.
int copyRulesOf(SQLite::Database &target);

void recordMigrationCompletion(SQLite::Database &legacy, SQLite::Database &target);

} // namespace korvane::core_next::migration
