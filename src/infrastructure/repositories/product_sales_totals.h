#pragma once

#include <QString>

namespace korvane {

class DbGateway;

// The units of each product sold and ordered — cancelled sales, cancelled and deleted orders left
// out — kept in `product_sales_totals` for the best-selling order of the product lists. Summing
// every sale and order line for each page would take seconds on a catalogue with a million lines.
//
// Triggers on `sale_items`, `sales`, `order_items` and `orders` only mark the products whose
// figure may have changed (`product_sales_dirty`); a marked figure is recomputed from its lines
// the next time the order is asked for. Marking is idempotent and never conflicts, so every way
// of writing — inserts that replace or are ignored, cascading deletes, a barcode change that moves
// lines — leaves the figures as the lines say.
class ProductSalesTotals
{
public:
    // The ORDER BY of the best-selling list over `products`, reading the kept figures.
    static QString orderBy();

    // The same order computed from the lines themselves, for when the figures cannot be brought
    // up to date (the write lock refuses).
    static QString orderBySummingLines();

    // Whether the two tables and every trigger exist.
    static bool isInstalled(DbGateway &gateway);

    // Creates whatever is missing and computes every figure afresh: once per database, and again
    // after an upgrade rebuilt one of the four tables (which drops its triggers).
    static void install(DbGateway &gateway);

    // Recomputes the marked figures; nothing when none is marked.
    static void refresh(DbGateway &gateway);
};

} // namespace korvane
