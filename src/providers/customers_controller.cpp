#include "providers/customers_controller.h"

#include "domain/services/customer_search_service.h"
#include "providers/customer_list_providers.h"
#include "providers/customer_providers.h"

#include <QPointer>

namespace korvane {
namespace {

QCoro::Task<QList<CustomerEntity>> readPage(std::shared_ptr<CustomerSearchService> search,
                                            CustomerBalanceFilter filter,
                                            CustomerSortOption sort,
                                            int offset,
                                            int limit,
                                            QString text)
{
    co_return search->searchCustomers(limit, offset / limit, text, filter, sort).customers;
}

QCoro::Task<QList<CustomerEntity>> refreshed(std::shared_ptr<PaginationService<CustomerEntity>> loader)
{
    co_await loader->refresh();
    co_return loader->items();
}

} // namespace

CustomersController::CustomersController(Ref ref)
    : m_ref(std::move(ref))
{
    m_ref.onDispose([this] {
        m_disposed = true;
        dropRunningLoads();
    });
}

CustomersController::~CustomersController() = default;

void CustomersController::build()
{
    m_ref.watch(customerRepositoryProvider);
    m_search = m_ref.watch(customerSearchServiceProvider);
    m_query = watchQuery(m_ref);
    m_loader = std::make_shared<Loader>(
            [search = m_search, filter = m_query.filter, sort = m_query.sort](
                    int offset, int limit, QString text) {
                return readPage(search, filter, sort, offset, limit, std::move(text));
            },
            kPageSize);
    load(firstPage());
}

CustomersController::ListQuery CustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(customerSearchQueryProvider)->state(),
             ref.watch(customerBalanceFilterProvider)->state(),
             ref.watch(customerSortOptionProvider)->state() };
}

QCoro::Task<QList<CustomerEntity>> CustomersController::firstPage()
{
    auto loader = m_loader;
    const QPointer<CustomersController> self(this);
    co_await loader->loadFirstPage(m_query.search);
    if (self)
        self->m_loaded = true;
    co_return loader->items();
}

QCoro::Task<> CustomersController::loadNextPage()
{
    if (m_disposed || !m_loader || m_loader->isLoading() || !m_loader->hasMore())
        co_return;
    const QPointer<CustomersController> self(this);
    auto loader = m_loader;
    auto loadingMore = m_ref.read(customerLoadingMoreProvider);
    loadingMore->setState(true);
    const quint64 ticket = beginLoad();
    std::exception_ptr failure;
    try {
        co_await loader->loadNextPage();
    } catch (...) {
        failure = std::current_exception();
    }
    loadingMore->setState(false);
    if (!self || self->m_disposed)
        co_return;
    if (failure)
        fail(ticket, AsyncError::from(failure));
    else
        complete(ticket, loader->items());
}

QCoro::Task<> CustomersController::refresh()
{
    if (m_disposed)
        co_return;
    if (!m_loader) {
        setState(Value::data({}));
        co_return;
    }
    if (m_loader->isLoading())
        co_return;
    co_await load(refreshed(m_loader));
}

std::optional<CustomerEntity> CustomersController::findByIdOrSearch(const QString &text)
{
    const auto repository = m_ref.read(customerRepositoryProvider);
    if (auto byId = repository->findById(text))
        return byId;
    const QList<CustomerEntity> found = repository->search(text);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

CustomersController::ListQuery SalesCustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(salesCustomerSearchQueryProvider)->state() };
}

CustomersController::ListQuery OrdersCustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(ordersCustomerSearchQueryProvider)->state() };
}

CustomersController::ListQuery CollectionCustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(collectionCustomerSearchQueryProvider)->state() };
}

} // namespace korvane
