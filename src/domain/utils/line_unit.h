#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane {

// The unit a sale or order line counts its quantity in, and the one way a quantity is shown with
// it: "1,75 kg", "2 adet". Weighed goods are sold by the kilogram whatever word their product's
// unit holds (a scale's grams reach the line as kilograms), so a weighed line is "kg"; pieces are
// whole. Stored lines keep no unit of their own: the repositories give each line the unit of its
// product as "unit".
struct LineUnit
{
    static QString piece() { return QStringLiteral("adet"); }
    static QString kilogram() { return QStringLiteral("kg"); }

    // "kg" for a weighed product; else the product's own unit word ("adet", "paket", "lt",
    // "koli"), "adet" when it has none.
    static QString ofProduct(const QString &saleType, const QString &unit);
    // The unit a line names: its "unit" when not blank, else "kg" when its "is_weighed" is true;
    // none when it says nothing of it.
    static std::optional<QString> namedBy(const Json &line);
    // The unit of a line that names none: a quantity with a fraction can only have been weighed,
    // anything else counts pieces.
    static QString ofQuantity(double quantity);
    // namedBy, else ofQuantity of the line's "quantity".
    static QString ofLine(const Json &line);

    static bool isPiece(const QString &unit);
    // The quantity with a decimal comma, at most three decimals and no grouping (so it reads the
    // same beside the amounts of every screen and label), and the unit: "1,75 kg", "3 adet",
    // "1500 adet".
    static QString text(double quantity, const QString &unit);
    // The quantity as it stands before a price ("× 12.50"): a count of pieces alone ("2"), any
    // other unit named ("1,75 kg").
    static QString factorText(double quantity, const QString &unit);
};

} // namespace korvane
