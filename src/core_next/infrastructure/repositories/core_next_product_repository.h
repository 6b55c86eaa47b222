#pragma once

// The legacy product contract served from the Core Next file: kuruş become real lira, units are
// stored by their Core Next names and read back as the legacy texts, and every write is one Core
// Next transaction together with the product's sync event.

#include "domain/repositories/i_product_repository.h"
#include "infrastructure/database/gateway/db_executor.h"

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

class CoreNextProductRepository : public IProductRepository
{
public:
    explicit CoreNextProductRepository(std::shared_ptr<CoreAppDatabase> database);
    static std::shared_ptr<CoreNextProductRepository>
    fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database);

    qint64 count() override;
    // An existing id keeps its stock: only sales and stock moves change it.
    qint64 create(const korvane::ProductEntity &product) override;
    using IProductRepository::update;
    qint64 update(const korvane::ProductEntity &product,
                  const std::optional<QString> &oldId,
                  const std::optional<korvane::ProductEntity> &loaded) override;
    int renameCategory(const QString &oldName, const QString &newName, std::optional<int> vat) override;
    bool exists(const QString &id) override;
    std::optional<korvane::ProductEntity> findById(const QString &id) override;
    QList<korvane::ProductEntity> findAll() override;
    std::optional<korvane::ProductEntity> getByBarcode(const QString &barcode) override;
    QList<korvane::ProductEntity> searchByName(const QString &query) override;
    void decreaseStock(const QString &productId, double quantity) override;
    void increaseStock(const QString &productId, double quantity) override;
    QList<korvane::ProductEntity> getLowStockProducts(int threshold) override;
    QStringList getCategories() override;
    ProductInventorySummary getInventorySummary() override;
    QList<korvane::ProductEntity> findFiltered(const std::optional<QString> &category,
                                               int limit,
                                               int offset,
                                               const std::optional<QString> &query,
                                               const std::optional<QString> &stockFilter,
                                               const std::optional<QString> &sortBy) override;

    static korvane::ProductEntity rowToEntity(const Json &row);

private:
    QList<korvane::ProductEntity> select(DbExecutor &executor, const QString &tail, const SqlArgs &args);
    void moveStock(const QString &productId, double delta);
    // The product's event as it now stands in the file.
    void writeEvent(DbExecutor &tx, const QString &productId);

    std::shared_ptr<CoreAppDatabase> m_database;
};

} // namespace korvane::core_next
