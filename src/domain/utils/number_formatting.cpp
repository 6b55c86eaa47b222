#include "domain/utils/number_formatting.h"

#include "domain/utils/safe_money.h"

#include <cmath>

namespace korvane {
namespace {

constexpr char16_t kLira = u'₺';

QString grouped(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits.at(i);
    }
    return out;
}

// Digits of a whole number held in a double, which may lie beyond the 64-bit integers.
QString wholeDigits(double magnitude)
{
    if (magnitude < 9.0e18)
        return QString::number(static_cast<quint64>(magnitude));
    return QString::number(magnitude, 'f', 0);
}

QString signedGrouped(double whole)
{
    const QString digits = grouped(wholeDigits(std::fabs(whole)));
    return whole < 0 ? QString(QLatin1Char('-') + digits) : digits;
}

} // namespace

QString NumberFormatting::kurusDigits(quint64 kurus, bool groupThousands)
{
    const QString lira = QString::number(kurus / 100);
    const quint64 rest = kurus % 100;
    return (groupThousands ? grouped(lira) : lira) + QLatin1Char(',')
            + (rest < 10 ? QStringLiteral("0") : QString()) + QString::number(rest);
}

QString NumberFormatting::toTurkishCurrency(double amount)
{
    const qint64 cents = SafeMoney::toCents(amount);
    const quint64 magnitude
            = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    const QString text = QChar(kLira) + kurusDigits(magnitude, true);
    return cents < 0 ? QString(QLatin1Char('-') + text) : text;
}

QString NumberFormatting::plainLira(double amount)
{
    return QStringLiteral("₺") + QString::number(amount, 'f', 2);
}

QString NumberFormatting::toTurkishQuantity(double quantity)
{
    if (!std::isfinite(quantity))
        return QStringLiteral("0");
    if (std::trunc(quantity) == quantity)
        return signedGrouped(quantity);

    // Three decimals, decided on the exact value with an exact tie going away from zero, as the
    // quantity display always rounded (0.0005 shows 0,001 and 2.9996 shows 3). A fractional
    // double is below 2^52, so the thousandths fit in 64 bits.
    const auto thousandths = static_cast<qint64>(SafeMoney::roundedProduct(quantity, 1000.0));
    const quint64 magnitude = thousandths < 0 ? 0 - static_cast<quint64>(thousandths)
                                              : static_cast<quint64>(thousandths);
    QString text = grouped(QString::number(magnitude / 1000));
    if (const quint64 fraction = magnitude % 1000) {
        QString decimals = QString::number(fraction).rightJustified(3, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char(',') + decimals;
    }
    return thousandths < 0 ? QString(QLatin1Char('-') + text) : text;
}

} // namespace korvane
