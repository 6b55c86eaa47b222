#pragma once

#include <QString>

namespace korvane {

// The Turkish display forms of amounts and quantities, written by hand: no locale state, so the
// same number always gives the same text.
struct NumberFormatting
{
    // "₺1.234,56": the symbol in front, "." between thousands, "," and exactly two decimals,
    // "-" before the symbol when the amount is negative. Rounded to kuruş like every amount
    // (SafeMoney::toCents); a not-a-number or infinite amount shows as ₺0,00.
    static QString toTurkishCurrency(double amount);

    // "₺1234.50": the symbol, then the amount as it stands with a decimal point and exactly two
    // decimals, no grouping ("₺-3.00" for a negative one), as the customer screens write amounts.
    static QString plainLira(double amount);

    // A quantity: whole numbers grouped ("1.500"), others with at most three decimals after ","
    // ("1,5", "1.234,568"); a value that rounds to a whole number at three decimals shows as one
    // ("3" for 2.9996). A not-a-number or infinite value shows as "0".
    static QString toTurkishQuantity(double quantity);

    // Lira and kuruş digits of a kuruş magnitude, "1234,56" or grouped "1.234,56": the common
    // part of the money texts.
    static QString kurusDigits(quint64 kurus, bool groupThousands);
};

} // namespace korvane
