#include "domain/utils/decimal_input.h"

#include "domain/utils/number_text.h"

#include <cmath>

namespace korvane {

QString DecimalInput::leadingQuantity(const QString &text)
{
    qsizetype end = 0;
    bool separator = false;
    for (const QChar c : text) {
        if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator)
            separator = true;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        ++end;
    }
    return text.left(end);
}

std::optional<double> DecimalInput::read(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseFiniteReal(t);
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
