#pragma once

#include <QString>

#include <optional>

namespace korvane {

// How typed amounts and quantities are read: trimmed, a comma taken as the decimal point.
// Screens and their state holders read entry texts through these, so "12,5" and "12.5" mean
// the same everywhere.
struct DecimalInput
{
    // The longest start of `text` an amount field keeps: digits, at most one point or comma, at
    // most two digits after it. A second separator, a letter or a minus sign is dropped with
    // everything after it ("100.005" keeps "100.00", "-5" keeps "").
    static QString leadingAmount(const QString &text);
    // As leadingAmount with any number of decimals, for quantities and weights.
    static QString leadingQuantity(const QString &text);

    // The amount an entry stands for; text that does not read as a number counts as 0
    // ("150,5" is 150.5; "1.234,56" becomes "1.234.56" and counts as 0).
    static double readAmount(const QString &text);
    // For fields the program fills with grouped money texts: the points of a text that also
    // holds a comma are removed first, so "1.234,50" reads 1234.5.
    static double readGroupedAmount(const QString &text);
    // A number, or nullopt when the text does not read as one (empty, ",", letters).
    static std::optional<double> read(const QString &text);

    // An amount for an entry field: "12,50", kuruş always shown, no grouping, so that
    // readAmount gives it back.
    static QString amountText(double amount);
    // A quantity for an entry field: whole numbers without decimals ("3"), others with up to
    // three decimals after a comma, trailing zeros removed ("1,25"); no grouping.
    static QString quantityText(double quantity);
};

} // namespace korvane
