#pragma once

namespace korvane {

// One total paid with cash handed over, a card part and a part left on the customer's account.
struct MixedPaymentResult
{
    double cashTendered = 0.0;
    double cashApplied = 0.0;
    double card = 0.0;
    double debt = 0.0;
    double change = 0.0;
    double remaining = 0.0;
    // The parts pay the total exactly and card plus debt do not exceed it.
    bool isValid = false;

    // What is paid now: cash applied and card, to the kuruş.
    double paidAmount() const;
    double allocatedTotal() const;
};

// Cash fills what card and debt leave of the total; cash beyond that is change, never an
// overpayment. Amounts are lira rounded to the kuruş; it never throws.
struct MixedPaymentCalculator
{
    static MixedPaymentResult
    calculate(double cashTendered, double card, double debt, double total);
};

} // namespace korvane
