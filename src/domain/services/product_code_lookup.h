#pragma once

#include "domain/repositories/i_product_repository.h"

#include <optional>

namespace korvane {

// The product a scanned or typed code stands for, as the counter, the order wizard and the
// products screen resolve their barcode input: by id, then by barcode (which also looks at the
// SKU). A code that is neither gives none. It never falls back to a product whose name merely
// contains the code: an unknown article scanned at the counter would otherwise put whichever
// product happened to match into the cart.
struct ProductCodeLookup
{
    static std::optional<ProductEntity> findProductByIdOrBarcode(IProductRepository &repository,
                                                                 const QString &code);
};

} // namespace korvane
