#pragma once

#include "domain/models/number.h"

#include <QtGlobal>

namespace korvane {

// Figures over the active catalogue: products, units in stock, stock value in lira (at purchase
// price where there is one) and products at or below their minimum stock.
struct ProductInventorySummary
{
    qint64 productCount = 0;
    Number totalQuantity {};
    double stockValue = 0.0;
    qint64 criticalCount = 0;

    // 0 products, 0 quantity, 0.0 value, 0 critical.
    static ProductInventorySummary empty() { return {}; }
};

} // namespace korvane
