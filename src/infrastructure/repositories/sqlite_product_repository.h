#pragma once

#include "domain/repositories/i_product_repository.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

class DbGateway;
class MarketPriceDataset;

// The legacy catalogue in table `products`, read and written through the database gateway. The
// product id is its barcode: every lookup by id or barcode searches the equivalent stored forms
// of the code, and new products are stored under the normalised form.
//
// With a market-price dataset mounted, single products, the name search and the whole list come
// from the dataset with the shop's own rows laid over them (a row the shop switched off hides the
// dataset product); the filtered pages, categories, low-stock list and summary always read the
// shop's table.
//
// Every write runs in one gateway transaction (joining the caller's when one is open) and queues
// the changed product for synchronisation inside it.
class SqliteProductRepository final : public IProductRepository
{
public:
    // A page that takes this long is reported, at most once a minute per repository.
    static constexpr qint64 kSlowSearchMs = 250;
    static constexpr qint64 kSlowSearchReportIntervalMs = 60'000;

    explicit SqliteProductRepository(std::shared_ptr<DbGateway> gateway,
                                     std::shared_ptr<MarketPriceDataset> dataset = nullptr);
    ~SqliteProductRepository() override;

    qint64 count() override;
    qint64 create(const ProductEntity &product) override;
    using IProductRepository::update;
    qint64 update(const ProductEntity &product,
                  const std::optional<QString> &oldId,
                  const std::optional<ProductEntity> &loaded) override;
    int
    renameCategory(const QString &oldName, const QString &newName, std::optional<int> vat) override;
    bool exists(const QString &id) override;
    std::optional<ProductEntity> findById(const QString &id) override;
    QList<ProductEntity> findAll() override;
    std::optional<ProductEntity> getByBarcode(const QString &barcode) override;
    QList<ProductEntity> searchByName(const QString &query) override;
    void decreaseStock(const QString &productId, double quantity) override;
    void increaseStock(const QString &productId, double quantity) override;
    QList<ProductEntity> getLowStockProducts(int threshold) override;
    QStringList getCategories() override;
    ProductInventorySummary getInventorySummary() override;
    QList<ProductEntity> findFiltered(const std::optional<QString> &category,
                                      int limit,
                                      int offset,
                                      const std::optional<QString> &query,
                                      const std::optional<QString> &stockFilter,
                                      const std::optional<QString> &sortBy) override;

private:
    QList<ProductEntity> queryProducts(const QString &where, const SqlArgs &args = {});
    QList<ProductEntity>
    queryDataset(SQLite::Database &dataset, const QString &where, const SqlArgs &args);
    QList<ProductEntity> shopProducts(const QString &where, const SqlArgs &args);
    std::optional<ProductEntity> activeByCandidates(const QStringList &candidates, bool shopOnly);
    std::optional<ProductEntity> preferred(const QList<ProductEntity> &products,
                                           const QString &normalized) const;
    bool hasProductSearchIndex();
    bool checkHasIsDeletedColumn();
    SQLite::Database *dataset() const;
    QString market() const;

    struct StoredRow
    {
        QString id;
        qint64 rowId = 0;
    };

    bool barcodeTaken(const QStringList &candidates, const std::optional<QString> &exceptId);
    // The switched-off or binned row stored under one of `candidates`, the normalised form first.
    std::optional<StoredRow>
    inactiveRow(const QStringList &candidates, const QString &normalized, bool hasIsDeleted);
    qint64 updateInPlace(const ProductEntity &product,
                         const QString &key,
                         const std::optional<ProductEntity> &loaded);
    qint64 updateWithNewId(const ProductEntity &product,
                           const QString &oldId,
                           const std::optional<ProductEntity> &loaded);
    void updateDeferredPricesAndOrders(const QString &productId, double price);
    void moveStock(const QString &productId, double delta);
    QString bestSellingOrder();
    void reportSlowSearch(qint64 elapsedMs,
                          const QString &search,
                          qsizetype resultCount,
                          int limit,
                          bool fullText,
                          bool datasetMode);

    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<MarketPriceDataset> m_dataset;
    std::optional<bool> m_hasSearchIndex;
    std::optional<bool> m_hasIsDeletedColumn;
    std::optional<QDateTime> m_lastSlowSearchReport;
    bool m_salesTotalsInstalled = false;
};

} // namespace korvane
