#include "domain/models/product_entity.h"

#include "domain/utils/line_unit.h"
#include "domain/utils/number_formatting.h"

#include "domain/models/row_fields.h"

#include <bit>

namespace korvane {

ProductEntity ProductEntity::fromMap(const Json &row)
{
    std::optional<int> vat;
    if (const auto rate = row::optionalInteger(row, "vat"))
        vat = row::toInt(*rate);
    auto imageUrl = row::optionalText(row, "image_url");
    if (!imageUrl)
        imageUrl = row::optionalText(row, "image_path");

    return ProductEntity {
        .id = row::text(row, "id"),
        .name = row::text(row, "name"),
        .description = row::text(row, "description"),
        .price = row::real(row, "price"),
        .purchasePrice = row::real(row, "purchase_price"),
        .quantity = row::number(row, "quantity", 0),
        .minStock = row::number(row, "min_stock", 5),
        .brand = row::text(row, "brand"),
        .unit = row::text(row, "unit", QStringLiteral("adet")),
        .shelfCode = row::text(row, "shelf_code"),
        .category = row::text(row, "category", QStringLiteral("Genel")),
        .vat = vat,
        .imageUrl = imageUrl,
        .saleType = row::text(row, "sale_type", QStringLiteral("piece")),
        .minimumWeightGrams = row::toInt(row::integer(row, "minimum_weight_grams", 20)),
        .origin = row::text(row, "origin", QStringLiteral("TÜRKİYE")),
    };
}

Json ProductEntity::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["name"] = name;
    map["description"] = description;
    map["price"] = price;
    map["price_minor"] = row::minorUnits(price);
    map["purchase_price"] = purchasePrice;
    map["purchase_price_minor"] = row::minorUnits(purchasePrice);
    map["quantity"] = quantity.toJson();
    map["min_stock"] = minStock.toJson();
    map["brand"] = brand;
    map["unit"] = unit;
    map["shelf_code"] = shelfCode;
    map["category"] = category;
    map["vat"] = row::optionalJson(vat);
    map["image_url"] = row::optionalJson(imageUrl);
    map["sale_type"] = saleType;
    map["minimum_weight_grams"] = minimumWeightGrams;
    map["origin"] = origin;
    return map;
}

namespace {

// Bit for bit: 0.0 and -0.0 are equal but not written alike.
bool sameStoredReal(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

bool sameStoredNumber(const Number &a, const Number &b)
{
    if (a.isInteger() != b.isInteger())
        return false;
    return a.isInteger() ? a.toInt() == b.toInt() : sameStoredReal(a.toDouble(), b.toDouble());
}

} // namespace

bool ProductEntity::sameRow(const ProductEntity &other) const
{
    return id == other.id && name == other.name && description == other.description
            && sameStoredReal(price, other.price)
            && sameStoredReal(purchasePrice, other.purchasePrice)
            && sameStoredNumber(quantity, other.quantity)
            && sameStoredNumber(minStock, other.minStock) && brand == other.brand
            && unit == other.unit && shelfCode == other.shelfCode && category == other.category
            && vat == other.vat && imageUrl == other.imageUrl && saleType == other.saleType
            && minimumWeightGrams == other.minimumWeightGrams && origin == other.origin;
}

ProductEntity ProductEntity::copyWith(const Changes &changes) const
{
    ProductEntity copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.price)
        copy.price = *changes.price;
    if (changes.category)
        copy.category = *changes.category;
    if (changes.vat)
        copy.vat = changes.vat;
    return copy;
}

qint64 ProductEntity::priceCents() const
{
    return row::minorUnits(price);
}

QString ProductEntity::lineUnit() const
{
    return LineUnit::ofProduct(saleType, unit);
}

QString ProductEntity::formattedQuantity() const
{
    return NumberFormatting::toTurkishQuantity(quantity.toDouble());
}

} // namespace korvane
