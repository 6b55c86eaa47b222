#pragma once

// What the Core Next repositories of the legacy contracts share: reading row values leniently,
// lira to kuruş, and the Turkish folding of a name column in SQL.

#include "platform/json/json.h"

#include <QString>

namespace korvane::core_next::repo_rows {

// Real lira as whole kuruş, halves away from zero.
qint64 cents(double lira);
// A column as text; "" when absent or NULL.
QString text(const Json &row, const char *key);
// A number column (a real truncated); `fallback` when absent or not a number.
qint64 integer(const Json &row, const char *key, qint64 fallback = 0);
double real(const Json &row, const char *key, double fallback);
// `column` (NULL as "") with the Turkish letters folded as normalizeTurkish folds the search
// text, then lower-cased.
QString foldedSql(const QString &column);

} // namespace korvane::core_next::repo_rows
