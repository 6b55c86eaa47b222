#pragma once

#include <QString>

namespace SQLite {
class Database;
}

namespace korvane {

// The mounted market-price dataset as the product repository reads it: a read-only SQLite file
// with tables `products` (barcode, name, brand, category, vat_rate) and `prices` (barcode,
// market_name, price). Mounting and unmounting replace the database; the repository asks at
// every call.
class MarketPriceDataset
{
public:
    virtual ~MarketPriceDataset() = default;

    // The open dataset database; null while none is mounted.
    virtual SQLite::Database *database() = 0;
    // The market whose prices are read; empty when none was chosen.
    virtual QString selectedMarket() const = 0;
};

} // namespace korvane
