#pragma once

#include <QString>

namespace korvane {

// How the customer screens write an amount: "₺", two decimals after a point, no grouping.
inline QString customerAmountText(double amount)
{
    return QStringLiteral("₺") + QString::number(amount, 'f', 2);
}

} // namespace korvane
