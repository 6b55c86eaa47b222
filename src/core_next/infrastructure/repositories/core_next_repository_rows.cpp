/*
 * Bridges database rows and the older lira-based records: amounts are rounded to integer cents,
 * columns are read from a Json row with a fallback instead of an exception, and an SQL expression
 * is built for accent-insensitive name comparison.
 */
#include "core_next/infrastructure/repositories/core_next_repository_rows.h"

#include <cmath>

namespace korvane::core_next::repo_rows {

qint64 cents(double lira)
{
    // Rounding instead of truncating absorbs binary fractions: 0.125 lira gives 12.5 and becomes
    // 13.
    return static_cast<qint64>(std::llround(lira * 100.0));
}

QString text(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<QString>();
    // Other types come back as their JSON spelling, so a numeric 42 reads as "42".
    return QString::fromStdString(it->dump());
}

qint64 integer(const Json &row, const char *key, qint64 fallback)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number())
        return fallback;
    return it->is_number_integer() ? it->get<qint64>() : static_cast<qint64>(it->get<double>());
}

double real(const Json &row, const char *key, double fallback)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

QString foldedSql(const QString &column)
{
    QString folded = QStringLiteral("COALESCE(%1, '')").arg(column);
    const char *const pairs[][2] = { { "İ", "i" }, { "I", "i" }, { "ı", "i" }, { "Ş", "s" },
                                     { "ş", "s" }, { "Ç", "c" }, { "ç", "c" }, { "Ğ", "g" },
                                     { "ğ", "g" }, { "Ü", "u" }, { "ü", "u" }, { "Ö", "o" },
                                     { "ö", "o" } };
    // Each pass wraps the previous expression in another REPLACE. LOWER goes outermost, because
    // SQLite's built-in one changes only ASCII letters.
    for (const auto &pair : pairs)
        folded = QStringLiteral("REPLACE(%1, '%2', '%3')")
                         .arg(folded, QString::fromUtf8(pair[0]), QLatin1String(pair[1]));
    return QStringLiteral("LOWER(%1)").arg(folded);
}

} // namespace korvane::core_next::repo_rows
