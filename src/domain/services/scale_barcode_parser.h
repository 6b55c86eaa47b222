#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

enum class ScaleBarcodeType { weightEmbedded, priceEmbedded };

struct ScaleBarcodeResult
{
    int weightGrams = 0;
    int priceKurus = 0;
    ScaleBarcodeType type = ScaleBarcodeType::weightEmbedded;
    QStringList lookupCodes;
    bool checksumValid = false;
};

// In-store EAN-13 codes printed by labelling scales: prefix 20–29, a five-digit item code and a
// five-digit weight in grams. The callers fall back to the ordinary barcode lookup whenever the
// result is absent, its check digit is wrong or its weight is zero.
class ScaleBarcodeParser
{
public:
    static bool isScaleBarcodeCandidate(const QString &code);
    // 0–9 for exactly twelve decimal digits, else -1.
    static int calculateEan13CheckDigit(const QString &first12);
    static bool verifyEan13Checksum(const QString &code);
    static std::optional<ScaleBarcodeResult> tryParse(const QString &code);
};

} // namespace korvane
