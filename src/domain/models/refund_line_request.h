#pragma once

#include <QString>

namespace korvane {

// One line of an item return: which sale line, and how much of it comes back.
struct RefundLineRequest
{
    QString saleItemId {};
    double quantity = 0.0;
};

} // namespace korvane
