/*
 * Divides a total among cash, card and debt. Every amount is rounded first; cash then covers only
 * what the other two leave open, and the surplus becomes change.
 */
#include "domain/services/mixed_payment_calculator.h"

#include "domain/utils/math_engine.h"

#include <algorithm>
#include <cmath>

namespace korvane {

double MixedPaymentResult::paidAmount() const
{
    return MathEngine::roundTL(cashApplied + card);
}

double MixedPaymentResult::allocatedTotal() const
{
    return MathEngine::roundTL(cashApplied + card + debt);
}

MixedPaymentResult
MixedPaymentCalculator::calculate(double cashTendered, double card, double debt, double total)
{
    const auto usable = [](double amount) {
        return std::isfinite(amount) && amount >= 0.0;
    };
    // An unusable input is returned unrounded with isValid left false. A NaN total fails the
    // comparison, so remaining becomes 0.
    if (!usable(cashTendered) || !usable(card) || !usable(debt) || !usable(total) || total <= 0.0)
        return { .cashTendered = cashTendered,
                 .card = card,
                 .debt = debt,
                 .remaining = total > 0.0 ? total : 0.0 };

    const auto round = &MathEngine::roundTL;
    const double roundedTotal = round(total);
    const double roundedCard = round(card);
    const double roundedDebt = round(debt);
    const double tendered = round(cashTendered);
    const double nonCash = round(roundedCard + roundedDebt);
    // With total 100, card 30, debt 20 and 60 tendered, 50 is due in cash, 50 is applied and 10 is
    // change.
    const double cashDue = round(std::max(roundedTotal - nonCash, 0.0));
    const double applied = std::min(tendered, cashDue);
    const double allocated = round(applied + roundedCard + roundedDebt);
    // Card 120 on a total of 100 leaves remaining at 0 yet is invalid, because 120 is allocated.
    return { .cashTendered = tendered,
             .cashApplied = applied,
             .card = roundedCard,
             .debt = roundedDebt,
             .change = round(std::max(tendered - applied, 0.0)),
             .remaining = round(std::max(roundedTotal - allocated, 0.0)),
             .isValid = nonCash <= roundedTotal + 0.009 && allocated == roundedTotal };
}

} // namespace korvane
