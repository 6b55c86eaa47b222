#pragma once

#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The shop's category pool: the category names the product form offers, each with an optional
// default tax rate, kept as JSON text in the settings' `vatCategories`: an array of
// {"name", "rate" (0 to 100, or null)}, entries derived from product categories also carrying
// "inferred": true. Names compare without regard to letter case. Readers tolerate damage: text
// that is not a JSON array, and items that are not objects, are left out.
struct CategoryPool
{
    // The entries, sorted by their lower-cased names in plain character-code order (an entry
    // without a name sorts as an empty name); empty for no text, an empty text or any damage.
    static QList<Json> decode(const std::optional<QString> &poolText);

    // The text form of each entry's non-null "name", in stored order: what the category choice
    // of the product form adds to the products' own categories.
    static QStringList names(const std::optional<QString> &poolText);

    // What the product form offers: "Genel", the catalogue's `loaded` categories and the pool's
    // names, each exact text once, blanks-only names left out, in plain character-code order
    // (not Turkish collation: Ç after Z).
    static QStringList offeredNames(const QStringList &loaded,
                                    const std::optional<QString> &poolText);

    // Trimmed, runs of white space made one space, each word's first letter upper-cased and the
    // rest lower-cased with the plain Unicode mapping (not the Turkish i rules): "  kuru   MEYVE "
    // becomes "Kuru Meyve", "ışık" becomes "Işık", "istanbul" becomes "Istanbul".
    static QString canonicalName(const QString &text);
};

} // namespace korvane
