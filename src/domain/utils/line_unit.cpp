#include "domain/utils/line_unit.h"

#include "domain/utils/decimal_input.h"

#include <cmath>

namespace korvane {

QString LineUnit::ofProduct(const QString &saleType, const QString &unit)
{
    if (saleType.trimmed() == u"weighed")
        return kilogram();
    const QString word = unit.trimmed();
    return word.isEmpty() ? piece() : word;
}

std::optional<QString> LineUnit::namedBy(const Json &line)
{
    if (!line.is_object())
        return std::nullopt;
    if (const auto unit = line.find("unit"); unit != line.end() && unit->is_string()) {
        const QString word = unit->get<QString>().trimmed();
        if (!word.isEmpty())
            return word;
    }
    if (const auto weighed = line.find("is_weighed");
        weighed != line.end() && weighed->is_boolean() && weighed->get<bool>())
        return kilogram();
    return std::nullopt;
}

QString LineUnit::ofQuantity(double quantity)
{
    return std::isfinite(quantity) && std::trunc(quantity) != quantity ? kilogram() : piece();
}

QString LineUnit::ofLine(const Json &line)
{
    if (std::optional<QString> named = namedBy(line))
        return *named;
    double quantity = 0;
    if (line.is_object())
        if (const auto found = line.find("quantity"); found != line.end() && found->is_number())
            quantity = found->get<double>();
    return ofQuantity(quantity);
}

bool LineUnit::isPiece(const QString &unit)
{
    return unit.trimmed().compare(piece(), Qt::CaseInsensitive) == 0;
}

QString LineUnit::text(double quantity, const QString &unit)
{
    return DecimalInput::quantityText(quantity) + QLatin1Char(' ') + unit;
}

QString LineUnit::factorText(double quantity, const QString &unit)
{
    return isPiece(unit) ? DecimalInput::quantityText(quantity) : text(quantity, unit);
}

} // namespace korvane
