#include "domain/services/hazelnut_calculator.h"

#include "domain/utils/fixed_decimals.h"

namespace korvane {

double HazelnutCalculator::calculateNetKg(double grossKg,
                                          double tareKg,
                                          int sackCount,
                                          double tarePerSack)
{
    if (grossKg <= 0)
        return 0.0;
    const double tare = tareKg > 0 ? tareKg : sackCount * tarePerSack;
    const double net = grossKg - tare;
    return net > 0 ? roundToDecimals(net, 2) : 0.0;
}

double HazelnutCalculator::calculateWeightedAverageRendiment(double currentAverage,
                                                             double currentStockKg,
                                                             double addedKg,
                                                             double addedRendiment)
{
    if (addedKg <= 0)
        return currentAverage;
    if (currentStockKg <= 0)
        return roundToDecimals(addedRendiment, 2);
    return roundToDecimals((currentStockKg * currentAverage + addedKg * addedRendiment)
                                   / (currentStockKg + addedKg),
                           2);
}

double HazelnutCalculator::calculateEffectiveUnitPrice(double basePrice50, double rendiment)
{
    if (basePrice50 <= 0 || rendiment <= 0)
        return 0.0;
    return roundToDecimals(basePrice50 * (rendiment / 50.0), 2);
}

double HazelnutCalculator::calculateTotalAmount(double kg, double unitPrice)
{
    if (kg <= 0 || unitPrice <= 0)
        return 0.0;
    return roundToDecimals(kg * unitPrice, 2);
}

} // namespace korvane
