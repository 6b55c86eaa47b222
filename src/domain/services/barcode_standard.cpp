#include "domain/services/barcode_standard.h"

namespace korvane {

bool BarcodeStandard::isDigitsOnly(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

QString BarcodeStandard::normalize(const QString &code)
{
    QString result = code.trimmed();
    if (result.endsWith(QLatin1String(".0")) && isDigitsOnly(result.chopped(2)))
        result.chop(2);
    if (result.size() == 13 && result.startsWith(QLatin1Char('0')) && isDigitsOnly(result))
        return result.mid(1);
    return result;
}

QString BarcodeStandard::normalizeReadyCatalog(const QString &code)
{
    const QString result = normalize(code);
    if (result.size() == 7 && isDigitsOnly(result))
        return QLatin1Char('0') + result;
    return result;
}

std::optional<QString> BarcodeStandard::equivalent(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (!isDigitsOnly(trimmed))
        return std::nullopt;
    if (trimmed.size() == 12)
        return QLatin1Char('0') + trimmed;
    if (trimmed.size() == 13 && trimmed.startsWith(QLatin1Char('0')))
        return trimmed.mid(1);
    return std::nullopt;
}

QStringList BarcodeStandard::lookupCandidates(const QString &code)
{
    const QString trimmed = code.trimmed();
    const QString normalized = normalize(code);
    QStringList candidates { normalized };
    if (!trimmed.isEmpty() && trimmed != normalized)
        candidates.append(trimmed);
    if (const auto other = equivalent(normalized); other && !candidates.contains(*other))
        candidates.append(*other);
    return candidates;
}

} // namespace korvane
