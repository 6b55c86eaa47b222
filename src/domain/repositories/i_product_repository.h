#pragma once

#include "domain/models/product_entity.h"
#include "domain/models/product_inventory_summary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The product catalogue, served by the legacy database or by Core Next. A product's id is its
// barcode; the legacy implementation also finds a product by the equivalent forms of a barcode.
// Calls are synchronous and report failures as exceptions.
class IProductRepository
{
public:
    virtual ~IProductRepository() = default;

    // Number of active products.
    virtual qint64 count() = 0;
    virtual qint64 create(const ProductEntity &product) = 0;
    // `oldId` is the id before an id (barcode) change; none when the id stays. `loaded` is the
    // product as the editing screen read it: only the fields that differ from it are written, and
    // a changed quantity moves the stock by the difference, so units sold while the screen was
    // open stay sold. Without `loaded` every field but the stock is written; stock then moves
    // only through increaseStock and decreaseStock.
    virtual qint64 update(const ProductEntity &product,
                          const std::optional<QString> &oldId,
                          const std::optional<ProductEntity> &loaded)
            = 0;
    qint64 update(const ProductEntity &product, const std::optional<QString> &oldId = std::nullopt)
    {
        return update(product, oldId, std::nullopt);
    }
    // Moves every active product whose category is `oldName` in any letter case (Turkish
    // folding: "İÇECEK", "içecek" and "Icecek" are one name) to `newName`, with `vat` when one is
    // given, in one transaction. Returns how many products moved.
    virtual int
    renameCategory(const QString &oldName, const QString &newName, std::optional<int> vat)
            = 0;
    virtual bool exists(const QString &id) = 0;
    // The active product with this id, or none.
    virtual std::optional<ProductEntity> findById(const QString &id) = 0;
    virtual QList<ProductEntity> findAll() = 0;
    virtual std::optional<ProductEntity> getByBarcode(const QString &barcode) = 0;
    // Products whose name matches; empty for an empty text.
    virtual QList<ProductEntity> searchByName(const QString &query) = 0;
    virtual void decreaseStock(const QString &productId, double quantity) = 0;
    virtual void increaseStock(const QString &productId, double quantity) = 0;
    // Active products whose quantity is at or below the threshold.
    virtual QList<ProductEntity> getLowStockProducts(int threshold) = 0;
    virtual QStringList getCategories() = 0;
    virtual ProductInventorySummary getInventorySummary() = 0;
    // One page of products. `stockFilter` and `sortBy` are the list's filter and sort keys
    // ("in_stock", "critical"; "price_asc", "name_desc", "best_selling", …).
    virtual QList<ProductEntity> findFiltered(const std::optional<QString> &category,
                                              int limit,
                                              int offset,
                                              const std::optional<QString> &query,
                                              const std::optional<QString> &stockFilter,
                                              const std::optional<QString> &sortBy)
            = 0;
};

} // namespace korvane
