#pragma once

#include "domain/models/product_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One sale mode of the product form's "Satış Birimi *" choice: the unit and the sale type it
// gives the product.
struct ProductSaleMode
{
    QString key;
    QString label;
    QString unit;
    QString saleType;

    bool isWeighed() const { return saleType == u"weighed"; }
};

// The fields of the product form that can show a message under themselves.
enum class ProductFormField {
    name,
    category,
    minimumWeight,
    price,
    purchasePrice,
    vat,
    quantity,
    minStock,
};

struct ProductFormError
{
    ProductFormField field;
    QString message;

    bool operator==(const ProductFormError &) const = default;
};

// What the product form holds: its texts as typed and its choices.
struct ProductFormInput
{
    QString name;
    QString price;
    QString purchasePrice;
    QString quantity;
    QString minStock = QStringLiteral("5");
    QString vat = QStringLiteral("1");
    QString barcode;
    QString minimumWeight = QStringLiteral("20");
    QString saleMode = QStringLiteral("piece_adet");
    QString unit = QStringLiteral("adet");
    QString saleType = QStringLiteral("piece");
    std::optional<QString> category;
    std::optional<QString> imagePath;

    bool isWeighed() const { return saleType == u"weighed"; }
};

// The product form's rules without the widgets: the sale modes, the texts a product opens with,
// the field checks a save runs, and the product a save writes. Numbers are read the Turkish way
// as well ("12,50"); the product rules every screen keeps (ProductValidation) are checked on the
// product that would be written, so a price of "1e999" or a tax rate of 150 never reaches it.
struct ProductFormValues
{
    static const QList<ProductSaleMode> &saleModes();
    static const ProductSaleMode &saleMode(const QString &key);

    // The form's texts and choices for a new product (none) or for `product`.
    static ProductFormInput initial(const std::optional<ProductEntity> &product);

    // Every failing field with its message, in the order of the form; empty when the texts can
    // be saved. The product rules are checked by problemOf on the built product.
    static QList<ProductFormError> validate(const ProductFormInput &input);

    // The product a save writes with `id` (already normalised), keeping what the form does not
    // show from `edited`.
    static ProductEntity build(const ProductFormInput &input,
                               const QString &id,
                               const std::optional<ProductEntity> &edited);

    // The product rule `product` breaks (only in the fields changed since `loaded`), placed
    // under the field it concerns; none when it keeps them all.
    static std::optional<ProductFormError> problemOf(const ProductEntity &product,
                                                     const std::optional<ProductEntity> &loaded);

    // A quantity typed with "," or "." before its decimals; none when the text is not one.
    static std::optional<double> parseDecimal(const QString &text);
    static std::optional<int> parseWhole(const QString &text);
    // Whether `id` is a generated UUID rather than a barcode.
    static bool isGeneratedId(const QString &id);
};

} // namespace korvane
