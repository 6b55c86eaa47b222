#pragma once

#include <QString>

#include <optional>

namespace korvane {

// How typed quantities and weights are read: trimmed, a comma taken as the decimal point, so
// "12,5" and "12.5" mean the same everywhere. Amounts of money are read by MoneyInput instead,
// where a point parts thousands.
struct DecimalInput
{
    // The longest start of `text` a quantity field keeps: digits, at most one point or comma and
    // any number of digits after it. A second separator, a letter or a minus sign is dropped
    // with everything after it ("-5" keeps "").
    static QString leadingQuantity(const QString &text);

    // A number, or nullopt when the text does not read as one (empty, ",", letters).
    static std::optional<double> read(const QString &text);

    // A quantity for an entry field: whole numbers without decimals ("3"), others with up to
    // three decimals after a comma, trailing zeros removed ("1,25"); no grouping.
    static QString quantityText(double quantity);
};

} // namespace korvane
