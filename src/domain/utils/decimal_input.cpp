#include "domain/utils/decimal_input.h"

#include "domain/utils/number_formatting.h"
#include "domain/utils/number_text.h"
#include "domain/utils/safe_money.h"

#include <cmath>

namespace korvane {

namespace {

// Digits, then at most one separator, then at most `maxDecimals` digits (negative: any).
QString leadingDecimal(const QString &text, int maxDecimals)
{
    qsizetype end = 0;
    bool separator = false;
    int decimals = 0;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (separator) {
                if (maxDecimals >= 0 && decimals == maxDecimals)
                    break;
                ++decimals;
            }
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator) {
            separator = true;
        } else {
            break;
        }
        ++end;
    }
    return text.left(end);
}

} // namespace

QString DecimalInput::leadingAmount(const QString &text)
{
    return leadingDecimal(text, 2);
}

QString DecimalInput::leadingQuantity(const QString &text)
{
    return leadingDecimal(text, -1);
}

std::optional<double> DecimalInput::read(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseFiniteReal(t);
}

double DecimalInput::readAmount(const QString &text)
{
    return read(text).value_or(0.0);
}

double DecimalInput::readGroupedAmount(const QString &text)
{
    QString t = text;
    if (t.contains(QLatin1Char(',')))
        t.remove(QLatin1Char('.'));
    return readAmount(t);
}

QString DecimalInput::amountText(double amount)
{
    const qint64 cents = SafeMoney::toCents(amount);
    const QString digits = NumberFormatting::kurusDigits(quint64(std::llabs(cents)), false);
    return cents < 0 ? QLatin1Char('-') + digits : digits;
}

QString DecimalInput::quantityText(double quantity)
{
    if (!std::isfinite(quantity))
        return QStringLiteral("0");
    QString text = QString::number(quantity, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace korvane
