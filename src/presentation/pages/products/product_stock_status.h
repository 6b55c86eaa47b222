#pragma once

#include "domain/models/product_entity.h"

#include <QColor>
#include <QString>

namespace korvane {

// How a product card shows its stock: out of stock at or below 0, critical at or below the
// minimum stock, in stock otherwise.
struct ProductStockStatus
{
    enum class Kind { outOfStock, critical, inStock };

    Kind kind = Kind::inStock;
    QString label;
    QColor color;
    QColor background;

    static ProductStockStatus of(const ProductEntity &product);
};

// The icon of a category name in the category filter: exact keywords after plain lower-casing
// and trimming; every other name gets the box.
struct ProductCategoryIcon
{
    static QString forCategory(const QString &category);
};

} // namespace korvane
