#pragma once

#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/products_controller.h"

namespace korvane {

// The point-of-sale catalogue's list: its own search text, category, stock filter and sort key.
class SalesProductsController : public ProductsController
{
public:
    using ProductsController::ProductsController;

protected:
    ProductListFilters watchFilters(const Ref &ref) override
    {
        return { ref.watch(salesProductSearchQueryProvider)->state(),
                 ref.watch(salesProductCategoryFilterProvider)->state(),
                 ref.watch(salesProductStockFilterProvider)->state(),
                 ref.watch(salesProductSortProvider)->state() };
    }
};

} // namespace korvane
