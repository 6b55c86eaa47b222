#pragma once

// The one mapping between the legacy product units ("adet", "paket", "lt", "koli", "kg", "gr")
// and the Core Next unit names the product record accepts. The repository, the pull and the
// migration all store through it, so the checkout's product lookup can read every row.

#include <QString>

namespace korvane::core_next {

// A Core Next unit name for a legacy unit text; an unknown text is "kg" for weighed goods and
// "piece" otherwise.
QString coreUnitFromLegacy(const QString &legacyUnit, const QString &saleType);
// The legacy screens' and payloads' text for a stored unit; a text that is no unit name is kept.
QString legacyUnitFromCore(const QString &coreUnit);

// Whether a stored Core Next product sells by weight: its sale type is "weighed" or its unit kg
// or gram. Its sale lines then count grams.
bool soldByWeight(const QString &saleType, const QString &unit);

} // namespace korvane::core_next
