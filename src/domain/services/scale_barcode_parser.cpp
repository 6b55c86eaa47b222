#include "domain/services/scale_barcode_parser.h"

namespace korvane {

namespace {

bool scaleBarcodeAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

bool ScaleBarcodeParser::isScaleBarcodeCandidate(const QString &code)
{
    const QString trimmed = code.trimmed();
    return trimmed.size() == 13 && scaleBarcodeAllDigits(trimmed) && trimmed.at(0) == u'2';
}

int ScaleBarcodeParser::calculateEan13CheckDigit(const QString &first12)
{
    if (first12.size() != 12 || !scaleBarcodeAllDigits(first12))
        return -1;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (first12.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

bool ScaleBarcodeParser::verifyEan13Checksum(const QString &code)
{
    if (code.size() != 13 || !scaleBarcodeAllDigits(code))
        return false;
    return calculateEan13CheckDigit(code.left(12)) == code.at(12).unicode() - u'0';
}

std::optional<ScaleBarcodeResult> ScaleBarcodeParser::tryParse(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (!isScaleBarcodeCandidate(trimmed))
        return std::nullopt;
    ScaleBarcodeResult result;
    if (!verifyEan13Checksum(trimmed))
        return result;
    result.checksumValid = true;
    result.weightGrams = trimmed.mid(7, 5).toInt();
    const QString itemCode = trimmed.mid(2, 5);
    const QString candidates[]
            = { itemCode, QString::number(itemCode.toInt()), trimmed.left(2) + itemCode };
    for (const QString &candidate : candidates) {
        if (!result.lookupCodes.contains(candidate))
            result.lookupCodes.append(candidate);
    }
    return result;
}

} // namespace korvane
