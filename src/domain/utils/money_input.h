#pragma once

#include <QString>

#include <optional>

namespace korvane {

// How every amount field reads what was typed: the Turkish way, "." between thousands and ","
// before the kuruş. Grouping is optional, but where a point stands it must part whole groups of
// three ("1.500" is one thousand five hundred, "1500" too; "1.50" and "12.5" are refused, because
// a point never stands for the decimals). At most two kuruş digits; no sign, no other character.
// A text that does not meet this is refused with a Turkish sentence saying why, never read as
// some other amount.
struct MoneyInput
{
    struct Reading
    {
        std::optional<qint64> kurus; // the amount, when the text is one
        QString refusal; // why it is not; empty for an amount and for a blank text

        bool isAmount() const { return kurus.has_value(); }
        bool isBlank() const { return !kurus && refusal.isEmpty(); }
        // The amount in lira; 0 for a blank or refused text.
        double lira() const { return kurus ? double(*kurus) / 100.0 : 0.0; }
    };

    // Surrounding blanks are ignored; a blank text is neither an amount nor refused, so each
    // field decides whether it may stay empty. More than twelve lira digits are refused, so the
    // kuruş stay exact as the legacy core's reals.
    static Reading read(const QString &text);

    // The lira of an amount text, 0 for a blank or refused one: for the figures a screen shows
    // while the amount is being typed.
    static double liraOrZero(const QString &text);

    // The longest start of `text` an amount field keeps while typing: digits and points, then at
    // most one comma and two digits after it ("1.500,255" keeps "1.500,25", "-5" keeps "").
    static QString leadingText(const QString &text);

    // An amount as the program writes it into an amount field, so that `read` gives it back:
    // "1500,25", "-3,00"; kuruş always shown, no grouping. Lira are rounded to kuruş first.
    static QString entryText(double lira);
    static QString kurusEntryText(qint64 kurus);
};

} // namespace korvane
