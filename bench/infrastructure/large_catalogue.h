#pragma once

// A generated catalogue of 100,000 products (Turkish names of brand, noun and size, 40 shelves,
// one in fifty inactive, stock 0 to 199) with 1,000,000 sale lines leaning toward a few popular
// products and 60,000 order lines, in the program's current schema with the full-text index
// built. One product, "Tat Salça 830 g", is stored under the 12-digit code 869000012345.

#include <QString>

#include <string>

namespace korvane::bench {

inline constexpr int kLargeCatalogueProducts = 100'000;
// The time every generated row was written at.
inline constexpr const char *kLargeCatalogueNow = "2026-12-15T05:26:48.040";

// The id (and barcode) of the catalogue's `i`-th product.
std::string largeCatalogueId(int i);

// The cached catalogue file, generated on first use.
QString largeCatalogueFile();

} // namespace korvane::bench
