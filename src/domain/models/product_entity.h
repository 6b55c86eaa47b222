#pragma once

#include "domain/models/number.h"
#include "platform/json/json.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

// One row of `products`; the id is the product's barcode. Two products are the same product
// when their ids are equal, whatever their other fields say.
struct ProductEntity
{
    QString id {};
    QString name {};
    QString description {};
    double price = 0.0;
    double purchasePrice = 0.0;
    // Pieces stay integers; weighed goods carry fractions.
    Number quantity {};
    Number minStock = 5;
    QString brand {};
    QString unit = QStringLiteral("adet");
    QString shelfCode {};
    QString category = QStringLiteral("Genel");
    // Tax rate in percent; none when the row has none.
    std::optional<int> vat {};
    std::optional<QString> imageUrl {};
    // "piece" or "weighed".
    QString saleType = QStringLiteral("piece");
    int minimumWeightGrams = 20;
    QString origin = QStringLiteral("TÜRKİYE");

    // The fields copyWith may replace; the ones left unset keep their value.
    struct Changes
    {
        std::optional<QString> id {};
        std::optional<double> price {};
        std::optional<QString> category {};
        std::optional<int> vat {};
    };

    // Reads `image_path` (older rows) when `image_url` is absent or null.
    static ProductEntity fromMap(const Json &row);
    // The row's columns: id, name, description, price, price_minor, purchase_price,
    // purchase_price_minor, quantity, min_stock, brand, unit, shelf_code, category, vat,
    // image_url, sale_type, minimum_weight_grams, origin.
    Json toMap() const;
    // Whether toMap gives both the same row: unlike ==, every field counts, and a real quantity
    // is not the integer of its value, as their rows are not.
    bool sameRow(const ProductEntity &other) const;
    ProductEntity copyWith(const Changes &changes) const;

    bool isWeighed() const { return saleType == u"weighed"; }
    // The unit its sale and order lines count in: "kg" when weighed, else its own unit word.
    QString lineUnit() const;
    // The quantity in the Turkish display form.
    QString formattedQuantity() const;
    // The price in kuruş, rounded half away from zero.
    qint64 priceCents() const;

    bool operator==(const ProductEntity &other) const { return id == other.id; }
};

inline size_t qHash(const ProductEntity &product, size_t seed = 0) noexcept
{
    return qHash(product.id, seed);
}

} // namespace korvane

template<>
struct std::hash<korvane::ProductEntity>
{
    size_t operator()(const korvane::ProductEntity &product) const noexcept
    {
        return qHash(product.id);
    }
};
