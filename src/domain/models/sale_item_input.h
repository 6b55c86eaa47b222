#pragma once

#include "domain/utils/line_amount.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane {

// One line of a sale, of a stock movement or of a return.
struct SaleItemInput
{
    // The `sale_items` row a return refers to; none for a new sale line.
    std::optional<QString> saleItemId {};
    // The product's id, which is its barcode.
    QString productId {};
    std::optional<QString> productName {};
    // The count in the unit of entry: pieces, or grams for a weighed product.
    qint64 quantity = 0;
    // The amount in the product's selling unit: pieces, or kilograms for a weighed product.
    double saleQuantity = 0.0;
    // Lira per selling unit.
    double unitPrice = 0.0;

    // What stock operations move: the selling amount when there is one, else the count.
    double stockAmount() const { return saleQuantity > 0 ? saleQuantity : double(quantity); }

    // A line entered in grams (its count differs from its selling amount) is weighed.
    bool isWeighed() const { return double(quantity) != saleQuantity; }
    // What the line costs in kuruş, by the one rule the cart prices its lines with.
    qint64 amountCents() const { return LineAmount::cents(unitPrice, saleQuantity, isWeighed()); }

    // The row form for the items of a sale record; `quantity` is the selling amount, and
    // `is_weighed` tells the store which pricing rule the line takes.
    Json toMap() const
    {
        Json map = Json::object();
        if (saleItemId)
            map["sale_item_id"] = *saleItemId;
        map["product_id"] = productId;
        map["product_name"] = productName ? Json(*productName) : Json();
        map["quantity"] = saleQuantity;
        map["unit_price"] = unitPrice;
        map["is_weighed"] = isWeighed();
        return map;
    }
};

} // namespace korvane
