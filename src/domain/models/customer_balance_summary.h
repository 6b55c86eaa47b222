#pragma once

#include <QtGlobal>

namespace korvane {

// Totals over a set of customers: what they owe, what they hold in credit (lira), and how many
// owe, are in credit or are settled.
struct CustomerBalanceSummary
{
    double totalDebt = 0.0;
    double totalCredit = 0.0;
    qint64 debtorCount = 0;
    qint64 creditCount = 0;
    qint64 clearCount = 0;
};

} // namespace korvane
