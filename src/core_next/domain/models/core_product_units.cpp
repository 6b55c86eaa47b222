#include "core_next/domain/models/core_product_units.h"

namespace korvane::core_next {

QString coreUnitFromLegacy(const QString &legacyUnit, const QString &saleType)
{
    const QString unit = legacyUnit.trimmed().toLower();
    if (unit == u"kg")
        return QStringLiteral("kg");
    if (unit == u"gr" || unit == u"g" || unit == u"gram")
        return QStringLiteral("gram");
    if (unit == u"paket" || unit == u"koli" || unit == u"packet")
        return QStringLiteral("packet");
    if (unit == u"lt" || unit == u"l" || unit == u"litre" || unit == u"liter")
        return QStringLiteral("liter");
    if (unit == u"adet" || unit == u"piece")
        return QStringLiteral("piece");
    return saleType == u"weighed" ? QStringLiteral("kg") : QStringLiteral("piece");
}

QString legacyUnitFromCore(const QString &coreUnit)
{
    if (coreUnit.isEmpty() || coreUnit == u"piece")
        return QStringLiteral("adet");
    if (coreUnit == u"gram")
        return QStringLiteral("gr");
    if (coreUnit == u"packet")
        return QStringLiteral("paket");
    if (coreUnit == u"liter")
        return QStringLiteral("lt");
    return coreUnit;
}

bool soldByWeight(const QString &saleType, const QString &unit)
{
    return saleType == u"weighed" || unit == u"kg" || unit == u"gram";
}

} // namespace korvane::core_next
