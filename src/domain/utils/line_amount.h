#pragma once

#include <QtGlobal>

namespace korvane {

// What one cart or sale line costs, in whole kuruş. The cart and the sales engine both price
// lines through here, so a cart the counter accepts always totals what the engine records.
struct LineAmount
{
    // Unit price in kuruş × count. Counts are whole pieces.
    static qint64 pieceCents(qint64 unitCents, qint64 count);

    // A price per kilogram applied to grams, rounded to the kuruş with halves up:
    // 333 g at 10.00 is 333, 1 g at 0.99 is 0, 500 g at 0.01 is 1.
    static qint64 weighedCents(qint64 pricePerKgCents, qint64 grams);

    // A line given as the engine holds it: the selling quantity in pieces, or in kilograms for a
    // weighed line (0.337 kg is 337 g), and the unit price in lira.
    static qint64 cents(double unitPrice, double sellingQuantity, bool weighed);

    // Grams for a weighed quantity in kilograms, rounded to the gram.
    static qint64 gramsOf(double kilograms);
};

} // namespace korvane
