#pragma once

#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/products_controller.h"

namespace korvane {

// The order wizard's product list: its own search text, category, stock filter and sort key.
class OrdersProductsController : public ProductsController
{
public:
    using ProductsController::ProductsController;

protected:
    ProductListFilters watchFilters(const Ref &ref) override
    {
        return { ref.watch(ordersProductSearchQueryProvider)->state(),
                 ref.watch(ordersProductCategoryFilterProvider)->state(),
                 ref.watch(ordersProductStockFilterProvider)->state(),
                 ref.watch(ordersProductSortProvider)->state() };
    }
};

} // namespace korvane
