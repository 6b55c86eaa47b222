#pragma once

#include "platform/json/json.h"

namespace korvane {

// Rounding of cart and line totals on real lira.
struct MathEngine
{
    // (amount × 100 rounded, halves away from zero) ÷ 100. A not-a-number or infinite amount is
    // refused with an ArgumentError: a total must never silently become a number.
    static double roundTL(double amount);

    // Σ product.price × quantity over the entries (std::map, std::unordered_map or a list of
    // pairs of a record with a real `price` and a quantity), rounded with roundTL.
    template<typename Entries>
    static double calculateCartTotal(const Entries &entries)
    {
        double total = 0.0;
        for (const auto &[product, quantity] : entries)
            total += static_cast<double>(product.price) * static_cast<double>(quantity);
        return roundTL(total);
    }

    // Σ quantity × unit price over line maps (a Json array or any list of Json objects), rounded
    // with roundTL. quantity is "quantity" (0 when absent or null); the unit price is the first
    // present, non-null one of "unit_price", "unitPrice" and "price" (0 when none is). A value that
    // is not a number is refused with a TypeError.
    template<typename Lines>
    static double calculateMappedItemsTotal(const Lines &lines)
    {
        double total = 0.0;
        for (const Json &line : lines)
            total += lineTotal(line);
        return roundTL(total);
    }

    static double lineTotal(const Json &line);
};

} // namespace korvane
