#include "domain/services/product_code_lookup.h"

namespace korvane {

std::optional<ProductEntity>
ProductCodeLookup::findProductByIdOrBarcode(IProductRepository &repository, const QString &code)
{
    if (auto product = repository.findById(code))
        return product;
    return repository.getByBarcode(code);
}

} // namespace korvane
