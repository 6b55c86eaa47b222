#include "domain/utils/safe_money.h"

#include <cmath>

namespace korvane {
namespace {

// Beyond ±(2^62 − 1) kuruş an amount counts as that bound, so a sum or difference of two stays
// inside 64 bits.
constexpr qint64 kMaxCents = (qint64(1) << 62) - 1;
constexpr double kCentsBound = 4611686018427387904.0; // 2^62

double lira(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

} // namespace

double SafeMoney::roundedProduct(double value, double factor)
{
    // Halves away from zero on the product as computed, the rule every workstation and the
    // cloud apply, so the same amount always gives the same kuruş everywhere.
    return std::round(value * factor);
}

qint64 SafeMoney::toCents(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    const double cents = roundedProduct(amount, 100.0);
    if (cents >= kCentsBound)
        return kMaxCents;
    if (cents <= -kCentsBound)
        return -kMaxCents;
    return static_cast<qint64>(cents);
}

double SafeMoney::add(double a, double b)
{
    return lira(toCents(a) + toCents(b));
}

double SafeMoney::subtract(double a, double b)
{
    return lira(toCents(a) - toCents(b));
}

bool SafeMoney::isZero(double amount)
{
    return toCents(amount) == 0;
}

bool SafeMoney::isPositive(double amount)
{
    return toCents(amount) > 0;
}

bool SafeMoney::isGreaterOrEqual(double a, double b)
{
    return toCents(a) >= toCents(b);
}

QList<double> SafeMoney::splitInstallments(double total, int parts)
{
    if (parts < 1)
        return {};
    const qint64 cents = toCents(total);
    if (parts == 1)
        return { lira(cents) };
    if (cents <= 0)
        return QList<double>(parts, 0.0);

    qint64 base = cents / parts;
    const qint64 wholeLira = base - base % 100;
    if (wholeLira > 0)
        base = wholeLira;
    QList<double> result(parts - 1, lira(base));
    result.append(lira(cents - base * (parts - 1)));
    return result;
}

} // namespace korvane
