#include "domain/utils/line_amount.h"

#include "domain/utils/safe_money.h"

#include <cmath>

namespace korvane {

qint64 LineAmount::pieceCents(qint64 unitCents, qint64 count)
{
    return unitCents * count;
}

qint64 LineAmount::weighedCents(qint64 pricePerKgCents, qint64 grams)
{
    const qint64 milli = pricePerKgCents * grams;
    // Halves up on both sides of zero keeps a return's figure the mirror of its sale's.
    return milli >= 0 ? (milli + 500) / 1000 : -((-milli + 500) / 1000);
}

qint64 LineAmount::gramsOf(double kilograms)
{
    if (!std::isfinite(kilograms))
        return 0;
    return static_cast<qint64>(std::llround(kilograms * 1000.0));
}

qint64 LineAmount::cents(double unitPrice, double sellingQuantity, bool weighed)
{
    const qint64 unitCents = SafeMoney::toCents(unitPrice);
    if (weighed)
        return weighedCents(unitCents, gramsOf(sellingQuantity));
    if (!std::isfinite(sellingQuantity))
        return 0;
    // A piece line with a fractional quantity (an order line read back) is priced as the
    // product rounded to the kuruş, the way the money helpers round everything else.
    if (sellingQuantity == std::floor(sellingQuantity))
        return pieceCents(unitCents, static_cast<qint64>(sellingQuantity));
    return SafeMoney::toCents(static_cast<double>(unitCents) * sellingQuantity / 100.0);
}

} // namespace korvane
