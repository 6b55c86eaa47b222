#pragma once

#include "domain/models/customer_entity.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/utils/pagination_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace korvane {

class CustomerSearchService;

// A customer list read 50 customers at a time: the customers screen's list, with its search
// text, balance filter and sort. The pickers of the counter sale, the order wizard and the
// collection screen derive from it and differ only in the search text they watch. A change of
// anything watched rebuilds the holder from the first page, so the results of an older query
// can never land in a newer list.
class CustomersController : public AsyncNotifier<QList<CustomerEntity>>
{
public:
    static constexpr int kPageSize = 50;

    explicit CustomersController(Ref ref);
    ~CustomersController() override;

    // Takes the repository and the query (watched) and loads the first page. The provider runs
    // it once, right after construction.
    void build();

    // Appends the next page; nothing while there is no loader, a load runs or the list is
    // complete. A failure turns the state to error. The loading flag is true meanwhile.
    QCoro::Task<> loadNextPage();
    // The first page again with the last search text; a failure turns the state to error.
    QCoro::Task<> refresh();
    // Whether the last page loaded was full; false before the first load.
    bool hasMoreData() const { return m_loaded && m_loader && m_loader->hasMore(); }

    // The customer whose id is the text, else the first the text search finds, else none; reads
    // the repository directly, so it works before the list has loaded.
    std::optional<CustomerEntity> findByIdOrSearch(const QString &text);

protected:
    struct ListQuery
    {
        QString search;
        CustomerBalanceFilter filter = CustomerBalanceFilter::all;
        CustomerSortOption sort = CustomerSortOption::nameAsc;
    };
    // What this list follows, watched.
    virtual ListQuery watchQuery(const Ref &ref);

private:
    using Loader = PaginationService<CustomerEntity>;

    QCoro::Task<QList<CustomerEntity>> firstPage();

    Ref m_ref;
    std::shared_ptr<CustomerSearchService> m_search;
    std::shared_ptr<Loader> m_loader;
    ListQuery m_query;
    bool m_loaded = false;
    bool m_disposed = false;
};

class SalesCustomersController final : public CustomersController
{
public:
    using CustomersController::CustomersController;

protected:
    ListQuery watchQuery(const Ref &ref) override;
};

class OrdersCustomersController final : public CustomersController
{
public:
    using CustomersController::CustomersController;

protected:
    ListQuery watchQuery(const Ref &ref) override;
};

class CollectionCustomersController final : public CustomersController
{
public:
    using CustomersController::CustomersController;

protected:
    ListQuery watchQuery(const Ref &ref) override;
};

} // namespace korvane
