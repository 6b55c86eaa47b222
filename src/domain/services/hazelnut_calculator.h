#pragma once

namespace korvane {

// The hazelnut module's arithmetic. Prices are agreed for a base rendiment of 50 and scale
// linearly with a batch's rendiment; computed weights, prices and averages are rounded to two
// decimals, halves away from zero.
class HazelnutCalculator
{
public:
    // Gross minus tare, where the tare is the weighed tare when above 0, else sacks × tare per
    // sack; 0 when gross is not above 0 or the tare eats it.
    static double calculateNetKg(double grossKg,
                                 double tareKg,
                                 int sackCount = 0,
                                 double tarePerSack = 1.0);
    // The stock-weighted average after adding `addedKg` at `addedRendiment`; adding nothing
    // keeps the current average exactly (unrounded).
    static double calculateWeightedAverageRendiment(double currentAverage,
                                                    double currentStockKg,
                                                    double addedKg,
                                                    double addedRendiment);
    static double calculateEffectiveUnitPrice(double basePrice50, double rendiment);
    static double calculateTotalAmount(double kg, double unitPrice);
};

} // namespace korvane
