/*
 * Drives a product list page by page: building takes the repository and the filters and loads the
 * first page, and later pages and reloads go through a paging loader that a reload may replace. A
 * write opens a load ticket, calls the catalogue service, reloads the list and closes the ticket
 * with the rows or the failure; after a success the other product views are invalidated. A holder
 * can be disposed while a coroutine waits, so code after a wait works on locals or checks that the
 * holder is still there.
 */
#include "providers/catalog/products_controller.h"
#include "providers/reports/dashboard_providers.h"

#include "domain/events/event_publisher.h"
#include "domain/events/stock_changed_event.h"
#include "domain/services/product_code_lookup.h"
#include "domain/services/product_validation.h"
#include "domain/services/telemetry_service.h"
#include "platform/async/async.h"
#include "platform/errors/diagnostics.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_catalog_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <QPointer>
#include <QTimer>

namespace korvane {
namespace {

const QString kContext = QStringLiteral("products_controller");

void logWarning(const std::exception_ptr &error)
{
    TelemetryService::instance().logError(
            ErrorInfo::from(error), currentStackTrace(), kContext, { .level = LogLevel::warning });
}

} // namespace

// The products screen's own list is left out: its write operations have already reloaded it, and
// invalidating it would discard the holder that is calling. Callers that changed the catalogue in
// another way invalidate that list themselves.
void afterCatalogueWrite(Container &container)
{
    container.invalidate(salesProductsControllerProvider);
    container.invalidate(ordersProductsControllerProvider);
    container.invalidate(productInventorySummaryProvider);
    container.invalidate(allProductsProvider);
    container.invalidate(lowStockProductsProvider);
    container.invalidate(dashboardProvider);
    (*container.read(syncTriggerProvider))();
}

ProductsController::ProductsController(Ref ref)
    : m_ref(std::move(ref))
{
    // A disposed holder may still be held by a screen: what it was loading must not land in it.
    m_ref.onDispose([this] {
        m_disposed = true;
        dropRunningLoads();
    });
}

ProductsController::~ProductsController() = default;

void ProductsController::build()
{
    m_repository = m_ref.watch(productRepositoryProvider);
    // Posted so that the category state is written after this build has returned, not in the
    // middle of it. The timer dies with this object; the flag covers a holder that is disposed but
    // still held by a screen.
    QTimer::singleShot(0, this, [this] {
        if (!m_disposed)
            loadCategories();
    });
    // newLoader copies the repository and the filters, so both must be set before it runs.
    m_filters = watchFilters(m_ref);
    m_loader = newLoader();

    auto bus = m_ref.read(eventPublisherProvider);
    const QPointer<ProductsController> self(this);
    m_stockSubscription = bus->subscribe<StockChangedEvent>([self](const StockChangedEvent &) {
        if (self)
            self->scheduleStockRefresh();
    });
    // The bus and the id are captured by value, so the bus stays alive until the subscription has
    // been removed.
    m_ref.onDispose([bus, id = m_stockSubscription] { bus->unsubscribe<StockChangedEvent>(id); });

    auto first = firstPage(m_loader, m_filters.search);
    load(std::move(first));
}

// Called from build and not from the constructor, where a virtual call would not reach a derived
// list's override.
ProductListFilters ProductsController::watchFilters(const Ref &ref)
{
    return { ref.watch(productSearchQueryProvider)->state(),
             ref.watch(productCategoryFilterProvider)->state(),
             std::nullopt,
             std::nullopt };
}

namespace {

// One page for a list's loader, read on the next turn of the event loop; a list disposed by then
// (its filters changed) reads nothing.
QCoro::Task<QList<ProductEntity>> readPage(std::shared_ptr<IProductRepository> repository,
                                           ProductListFilters filters,
                                           std::shared_ptr<const bool> disposed,
                                           int offset,
                                           int limit,
                                           QString query)
{
    co_await delay(0);
    if (*disposed)
        co_return QList<ProductEntity>();
    // findFiltered takes the limit before the offset, the reverse of this function's own
    // parameters. Both are plain integers, so a swap would still compile.
    co_return repository->findFiltered(
            filters.category, limit, offset, query, filters.stockFilter, filters.sortBy);
}

} // namespace

// A page can still be on its way after the holder is destroyed, so its reader tests a shared flag
// of its own instead of m_disposed.
std::shared_ptr<ProductsController::Loader> ProductsController::newLoader() const
{
    auto disposed = std::make_shared<bool>(false);
    m_ref.onDispose([disposed] { *disposed = true; });
    return std::make_shared<Loader>(
            [repository = m_repository, filters = m_filters, disposed](
                    int offset, int limit, QString query) {
                return readPage(repository, filters, disposed, offset, limit, std::move(query));
            },
            kPageSize);
}

// The loader is passed by value, so it lives until the page has arrived even if m_loader is
// replaced meanwhile.
QCoro::Task<QList<ProductEntity>> ProductsController::firstPage(std::shared_ptr<Loader> loader,
                                                                QString search)
{
    co_await loader->loadFirstPage(std::move(search));
    co_return loader->items();
}

void ProductsController::loadCategories()
{
    if (!m_repository)
        return;
    try {
        const QStringList categories = m_repository->getCategories();
        m_ref.read(productCategoriesStateProvider)->setState(categories);
    } catch (...) {
        // Only logged: the earlier names stay in place, and the product list loads regardless.
        logWarning(std::current_exception());
    }
}

QCoro::Task<> ProductsController::loadNextPage()
{
    if (m_disposed || !m_loader || m_loader->isLoading() || !m_loader->hasMore())
        co_return;
    const auto flag = m_ref.read(productLoadingMoreProvider);
    flag->setState(true);
    // This copy keeps the loader alive during the wait and serves afterwards to tell whether
    // m_loader is still the same one.
    const auto loader = m_loader;
    const QPointer<ProductsController> self(this);
    std::exception_ptr failure;
    try {
        co_await loader->loadNextPage();
    } catch (...) {
        failure = std::current_exception();
    }
    // A reload that started meanwhile replaced the loader: this page belongs to the old list.
    if (self && !self->m_disposed && self->m_loader == loader) {
        // copyWithPrevious carries the earlier state into the error, so a failed further page does
        // not discard the rows already loaded.
        if (failure)
            self->setState(Value::error(AsyncError::from(failure)).copyWithPrevious(self->state()));
        else
            self->setState(Value::data(loader->items()));
    }
    // Reached after success, failure and disposal alike. The flag is a local pointer, so it can be
    // cleared even when the holder is gone.
    flag->setState(false);
}

QCoro::Task<QList<ProductEntity>> ProductsController::reloadList()
{
    if (!m_loader)
        co_return QList<ProductEntity>();
    auto loader = m_loader;
    if (loader->isLoading()) {
        // A busy loader would drop the reload; the page it waits for is stale now.
        QString query = loader->query();
        // Say the page at offset 150 is on its way: the new loader starts again at 0, and
        // loadNextPage later finds m_loader changed and leaves the state alone.
        loader = newLoader();
        m_loader = loader;
        co_await loader->loadFirstPage(std::move(query));
    } else {
        co_await loader->refresh();
    }
    co_return loader->items();
}

QCoro::Task<QList<ProductEntity>> ProductsController::refreshedList()
{
    loadCategories();
    const QPointer<ProductsController> self(this);
    QPointer<Container> container(&m_ref.container());
    QList<ProductEntity> list = co_await reloadList();
    // A reload that throws never gets here, so the summary is then left as it was.
    if (self && container)
        container->invalidate(productInventorySummaryProvider);
    co_return list;
}

QCoro::Task<> ProductsController::refresh()
{
    if (m_disposed)
        co_return;
    auto task = refreshedList();
    co_await load(std::move(task));
}

// Closes a ticket taken from beginLoad. Without a failure the list must hold a value, as it is
// dereferenced unchecked; reloadAfterWrite ensures this, because there an empty list comes only
// with a failure.
void ProductsController::finishWrite(quint64 ticket,
                                     const std::optional<QList<ProductEntity>> &list,
                                     const std::exception_ptr &failure)
{
    if (failure) {
        // The state is set before the rethrow, so the screen shows the error and the caller
        // receives it too.
        fail(ticket, AsyncError::from(failure));
        std::rethrow_exception(failure);
    }
    complete(ticket, *list);
}

QCoro::Task<> ProductsController::addProduct(ProductEntity product)
{
    // Checked before beginLoad, so a refused product throws while no ticket is open and the list's
    // state stays as it is.
    ProductValidation::check(product);
    const quint64 ticket = beginLoad();
    // C++ forbids co_await inside a catch handler, so the exception is kept here and dealt with
    // after the try block.
    std::exception_ptr failure;
    try {
        m_ref.read(productCatalogServiceProvider)->addProduct(product);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await reloadAfterWrite(ticket, failure);
}

QCoro::Task<> ProductsController::updateProduct(ProductEntity product,
                                                std::optional<QString> oldId,
                                                std::optional<ProductEntity> loaded)
{
    ProductValidation::check(product, loaded);
    const quint64 ticket = beginLoad();
    std::exception_ptr failure;
    try {
        m_ref.read(productCatalogServiceProvider)->updateProduct(product, oldId, loaded);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await reloadAfterWrite(ticket, failure);
}

QCoro::Task<> ProductsController::reloadAfterWrite(quint64 ticket, std::exception_ptr failure)
{
    const QPointer<ProductsController> self(this);
    const QPointer<Container> container(&m_ref.container());
    std::optional<QList<ProductEntity>> list;
    try {
        // A failed write skips the reload and its exception goes straight to finishWrite. An
        // exception from the reload takes the same way.
        if (!failure) {
            loadCategories();
            list = co_await reloadList();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the holder or the container gone there is no state to set, but a failure must still
    // reach the caller.
    if (!self || !container) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // Throws when there is a failure, so the invalidations and the sync below follow only a write
    // whose reload succeeded.
    finishWrite(ticket, list, failure);
    // From here on only locals: the invalidations may dispose this holder.
    afterCatalogueWrite(*container);
}

void ProductsController::updateCategoryProducts(const QString &newName,
                                                const QString &oldName,
                                                std::optional<int> taxRate)
{
    // Fetched before the invalidations, because m_ref belongs to a holder they may dispose.
    Container &container = m_ref.container();
    // Runs to its end before the next line; if it throws, no view is invalidated.
    m_ref.read(productRepositoryProvider)->renameCategory(oldName, newName, taxRate);
    // This holder may be among the disposed: nothing of it is touched afterwards.
    container.invalidate(productsControllerProvider);
    container.invalidate(productCategoriesProvider);
    container.invalidate(productInventorySummaryProvider);
}

QSet<QString> ProductsController::findAllMatchingIds()
{
    // Until build has run m_repository is null, and the current repository is looked up instead.
    const auto repository = m_repository ? m_repository : m_ref.read(productRepositoryProvider);
    QSet<QString> ids;
    int offset = 0;
    for (;;) {
        const QString search = m_ref.read(productSearchQueryProvider)->state();
        const std::optional<QString> category = m_ref.read(productCategoryFilterProvider)->state();
        const QList<ProductEntity> chunk = repository->findFiltered(
                category, kScanChunk, offset, search, std::nullopt, std::nullopt);
        for (const ProductEntity &product : chunk)
            ids.insert(product.id);
        // A chunk that is not full ends the walk. With 1200 matches the chunks hold 500, 500 and
        // 200, and the third returns; with exactly 1000 a third query at offset 1000 finds nothing
        // and returns.
        if (chunk.size() < kScanChunk)
            return ids;
        offset += static_cast<int>(chunk.size());
    }
}

// Asks the repository and not the loaded rows, so a product outside the loaded pages or the
// current filters is found too.
std::optional<ProductEntity> ProductsController::findProductByIdOrBarcode(const QString &code)
{
    return ProductCodeLookup::findProductByIdOrBarcode(*m_ref.read(productRepositoryProvider),
                                                       code);
}

void ProductsController::scheduleStockRefresh()
{
    // The lines of one sale arrive as one event each: one reload serves them all.
    if (m_stockRefreshPending || m_disposed)
        return;
    m_stockRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh starts, so a stock change that arrives while the list reloads
        // schedules another refresh and is not lost.
        m_stockRefreshPending = false;
        if (!m_disposed)
            refresh();
    });
}

} // namespace korvane
