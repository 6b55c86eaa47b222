#pragma once

#include "domain/models/product_entity.h"
#include "domain/repositories/i_product_repository.h"
#include "domain/utils/pagination_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace korvane {

// The one refresh after the catalogue changed (a form's write, a restore, an import): every
// product view other than the products screen's own list reloads when next read, with the
// summary and the home figures, and a sync cycle sends what the change queued.
void afterCatalogueWrite(Container &container);

// What one product list asks the repository for: its search text and filters.
struct ProductListFilters
{
    QString search;
    std::optional<QString> category;
    std::optional<QString> stockFilter;
    std::optional<QString> sortBy;
};

// The products screen's list, read from the catalogue 150 products at a time with the screen's
// search text and category filter; the point-of-sale and order-wizard lists derive from it and
// differ only in the settings they watch. A change of a watched setting or of the repository
// rebuilds the holder, so each query has a holder of its own and the results of an older one
// can never land in a newer list.
//
// Pages are read on the turn of the event loop after they are asked for: the screen shows its
// loading state first, and a burst of filter changes in one turn costs one read. A reload from
// the first page wins over a further page still on its way: that page is dropped.
//
// The write operations (add, update, category rename) are called on the products screen's
// holder; they reload its list and make the other lists and the summary reload when next read.
// A stock change published on the event bus (a sale, an order, a return) reloads the list too.
class ProductsController : public AsyncNotifier<QList<ProductEntity>>
{
public:
    static constexpr int kPageSize = 150;
    // Whole-catalogue walks read this many products per query.
    static constexpr int kScanChunk = 500;

    explicit ProductsController(Ref ref);
    ~ProductsController() override;

    // Takes the repository and the filters (watched) and loads the first page. The provider
    // runs it once, right after construction.
    void build();

    // Appends the next page; nothing while there is no loader, a load runs or the list is
    // complete. A failure turns the state to error. The shared loading flag is true meanwhile.
    QCoro::Task<> loadNextPage();
    // Reloads the categories and the list from the first page; failures end in the error state.
    QCoro::Task<> refresh();

    // Every product id matching the products screen's search text and category, over the whole
    // catalogue. Repository failures reach the caller.
    QSet<QString> findAllMatchingIds();
    // The product a scanned or typed code stands for (by id, then by barcode), or none; never a
    // product whose name merely contains the code.
    std::optional<ProductEntity> findProductByIdOrBarcode(const QString &code);

    bool hasMoreData() const { return m_loader && m_loader->hasMore(); }

    // Stores a new product, records it in both audit trails, reloads this list and the
    // categories, and makes the other lists and the summary reload. Refuses a product that
    // breaks the product rules with ArgumentError before anything changes; any other failure
    // turns the state to error and reaches the caller.
    QCoro::Task<> addProduct(ProductEntity product);
    // Writes an edited product; `oldId` is its id before the edit when the barcode changed.
    // `loaded` is the product as the screen read it: only the fields changed since are written
    // and a changed quantity moves the stock by the difference, so a sale made meanwhile
    // stays counted. The audit records what the catalogue holds before and after the write.
    QCoro::Task<> updateProduct(ProductEntity product,
                                std::optional<QString> oldId = std::nullopt,
                                std::optional<ProductEntity> loaded = std::nullopt);
    // Moves every active product of `oldName` (any letter case, folded the Turkish way) to
    // `newName`, with `taxRate` when one is given, in one transaction; a failure moves nothing
    // and reaches the caller.
    void updateCategoryProducts(const QString &newName,
                                const QString &oldName,
                                std::optional<int> taxRate = std::nullopt);

protected:
    // The settings this list follows, watched.
    virtual ProductListFilters watchFilters(const Ref &ref);

private:
    using Loader = PaginationService<ProductEntity>;

    std::shared_ptr<Loader> newLoader() const;
    void loadCategories();
    // After a catalogue write that failed with `failure` or not: reloads the categories and this
    // list and makes the others reload, or turns the state to error and rethrows.
    QCoro::Task<> reloadAfterWrite(quint64 ticket, std::exception_ptr failure);
    // The first page again with the last search text; a loader that is busy is replaced, so
    // the page still on its way is dropped.
    QCoro::Task<QList<ProductEntity>> reloadList();
    QCoro::Task<QList<ProductEntity>> refreshedList();
    QCoro::Task<QList<ProductEntity>> firstPage(std::shared_ptr<Loader> loader, QString search);
    // Sets the state from a write's outcome; rethrows its failure.
    void finishWrite(quint64 ticket,
                     const std::optional<QList<ProductEntity>> &list,
                     const std::exception_ptr &failure);
    void scheduleStockRefresh();

    Ref m_ref;
    std::shared_ptr<IProductRepository> m_repository;
    std::shared_ptr<Loader> m_loader;
    ProductListFilters m_filters;
    quint64 m_stockSubscription = 0;
    bool m_stockRefreshPending = false;
    bool m_disposed = false;
};

} // namespace korvane
