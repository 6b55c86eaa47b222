/*
 * Holds the MoneyCents operations that need more than integer arithmetic: scaling by a real
 * factor, with a range check, and turning an amount into text.
 */
#include "domain/models/money_cents.h"

#include "domain/utils/number_formatting.h"
#include "domain/utils/safe_money.h"
#include "platform/errors/app_error.h"

#include <cmath>

namespace korvane {

MoneyCents MoneyCents::operator*(double factor) const
{
    const double product = SafeMoney::roundedProduct(static_cast<double>(m_value), factor);
    // 2^63 is exactly representable; every finite double below it in magnitude fits in qint64.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN fails both comparisons, so it needs the isfinite test. The bounds differ because -2^63
    // fits in qint64 and 2^63 does not; casting a value outside them would be undefined.
    if (!std::isfinite(product) || product >= kLimit || product < -kLimit)
        throw ArgumentError(QStringLiteral("MoneyCents: %1 × %2 is not a kuruş amount")
                                    .arg(m_value)
                                    .arg(factor));
    return MoneyCents(static_cast<qint64>(product));
}

QString MoneyCents::formatTL() const
{
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing: -5 becomes 5,
    // and -2^63 becomes 2^63.
    const quint64 magnitude
            = m_value < 0 ? 0 - static_cast<quint64>(m_value) : static_cast<quint64>(m_value);
    const QString digits = NumberFormatting::kurusDigits(magnitude, false) + QStringLiteral(" ₺");
    return m_value < 0 ? QString(QLatin1Char('-') + digits) : digits;
}

QString MoneyCents::toString() const
{
    return QString::number(m_value) + QStringLiteral("c (") + formatTL() + QLatin1Char(')');
}

} // namespace korvane
