#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The product id is its barcode, and one article reaches us in several written forms: typed,
// scanned, read from a spreadsheet with a trailing ".0", or from the ready catalogue with seven
// digits. These functions bring them to one stored form and list the forms a stored product may
// be found under. No check digit is computed or validated: only length, digits and a leading
// zero count.
struct BarcodeStandard
{
    // Trimmed; a trailing ".0" after digits dropped; a 13-digit code with a leading zero becomes
    // its 12-digit UPC-A form.
    static QString normalize(const QString &code);

    // normalize, then a 7-digit code gets a leading zero (the ready catalogue drops it).
    static QString normalizeReadyCatalog(const QString &code);

    // The other stored form of the same article: 12 digits ↔ 13 digits with a leading zero.
    static std::optional<QString> equivalent(const QString &code);

    // The forms to search, the normalised one first, then the trimmed input when it differs, then
    // the equivalent; one to three entries without repetitions.
    static QStringList lookupCandidates(const QString &code);

    // One or more of the ASCII digits 0 to 9 and nothing else.
    static bool isDigitsOnly(const QString &text);
};

} // namespace korvane
