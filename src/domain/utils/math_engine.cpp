#include "domain/utils/math_engine.h"

#include "domain/utils/safe_money.h"
#include "platform/errors/type_error.h"

#include <cmath>

namespace korvane {
namespace {

// A number field of a line map: 0 when absent or null, the number when it is one.
std::optional<double> numberAt(const Json &line, const char *key)
{
    const auto it = line.find(key);
    if (it == line.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw TypeError(QStringLiteral("line field \"%1\" is %2, not a number")
                                .arg(QLatin1String(key), QLatin1String(it->type_name())));
    return it->get<double>();
}

} // namespace

double MathEngine::roundTL(double amount)
{
    const double cents = SafeMoney::roundedProduct(amount, 100.0);
    if (!std::isfinite(cents))
        throw ArgumentError(QStringLiteral("roundTL: amount is not a finite number"));
    return cents / 100.0;
}

double MathEngine::lineTotal(const Json &line)
{
    if (!line.is_object())
        throw TypeError(
                QStringLiteral("line is %1, not a map").arg(QLatin1String(line.type_name())));
    const double quantity = numberAt(line, "quantity").value_or(0.0);
    std::optional<double> unitPrice = numberAt(line, "unit_price");
    if (!unitPrice)
        unitPrice = numberAt(line, "unitPrice");
    if (!unitPrice)
        unitPrice = numberAt(line, "price");
    return quantity * unitPrice.value_or(0.0);
}

} // namespace korvane
