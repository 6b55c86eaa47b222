#include "domain/services/product_validation.h"

#include "platform/errors/app_error.h"

#include <cmath>

namespace korvane {
namespace {

bool isAmount(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

bool isFinite(const Number &value)
{
    return std::isfinite(value.toDouble());
}

} // namespace

std::optional<QString> ProductValidation::problem(const ProductEntity &p,
                                                  const std::optional<ProductEntity> &loaded)
{
    // A field is checked when there is nothing to compare with or it changed. Numbers are
    // compared bit for bit in effect: NaN never equals itself, so it is always checked.
    const auto changed = [&](auto field) {
        return !loaded || !(p.*field == (*loaded).*field);
    };
    if (changed(&ProductEntity::price) && !isAmount(p.price))
        return QStringLiteral("Lütfen geçerli bir satış fiyatı giriniz.");
    if (changed(&ProductEntity::purchasePrice) && !isAmount(p.purchasePrice))
        return QStringLiteral("Lütfen geçerli bir alış fiyatı giriniz.");
    if (changed(&ProductEntity::quantity) && !isFinite(p.quantity))
        return QStringLiteral("Lütfen geçerli bir sayı giriniz.");
    if (changed(&ProductEntity::minStock) && !isFinite(p.minStock))
        return QStringLiteral("Lütfen geçerli bir kritik stok değeri giriniz.");
    if (changed(&ProductEntity::vat) && p.vat && (*p.vat < 0 || *p.vat > 100))
        return QStringLiteral("KDV oranı 0 ile 100 arasında olmalıdır.");
    const bool saleChanged = changed(&ProductEntity::saleType) || changed(&ProductEntity::unit)
            || changed(&ProductEntity::minimumWeightGrams);
    if (!saleChanged)
        return std::nullopt;
    if (p.saleType != u"piece" && p.saleType != u"weighed")
        return QStringLiteral("Lütfen geçerli bir satış birimi seçiniz.");
    if (p.isWeighed() && p.unit != u"kg" && p.unit != u"gr")
        return QStringLiteral("Tartılı ürünlerin birimi kg veya gr olmalıdır.");
    if (p.isWeighed() && p.minimumWeightGrams < 1)
        return QStringLiteral("Geçerli bir minimum gram değeri giriniz.");
    return std::nullopt;
}

void ProductValidation::check(const ProductEntity &product,
                              const std::optional<ProductEntity> &loaded)
{
    if (auto message = problem(product, loaded))
        throw ArgumentError(*message);
}

} // namespace korvane
