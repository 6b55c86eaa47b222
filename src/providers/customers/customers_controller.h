#pragma once

#include "domain/models/customer_entity.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/utils/pagination_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class CustomerSearchService;

// A customer with the same name and phone is already stored.
class DuplicateCustomerException : public AppError
{
public:
    using AppError::AppError;
};

// The phone of a new customer belongs to another customer.
class CustomerPhoneConflictException : public AppError
{
public:
    using AppError::AppError;
};

// A customer list read 50 customers at a time: the customers screen's list, with its search
// text, balance filter and sort. The pickers of the counter sale, the order wizard and the
// collection screen derive from it and differ only in the search text they watch. A change of
// anything watched rebuilds the holder from the first page, so the results of an older query
// can never land in a newer list.
class CustomersController : public AsyncNotifier<QList<CustomerEntity>>
{
public:
    static constexpr int kPageSize = 50;
    static const QString kCollectionAction; // "Tahsilat Yetkisi"
    static const QString kManualDebtAction; // "Borç Ekleme Yetkisi"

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

    // The write actions of the customer screens. Each refreshes this list and then every other
    // customer view and asks for a sync cycle. Parameters by value: the calls outlive the
    // caller's frame. The customer records ask only for `customers:view`, as the screens that
    // offer them do; the money moves (a collection, a manual debt) need `payments:record` and are
    // refused with PermissionDeniedError before anything is written or charged.

    // Refused with DuplicateCustomerException on an exact match (even with `force`) and with
    // CustomerPhoneConflictException on a phone conflict without `force`. A failure of the write
    // ends in the error state and is thrown as well.
    QCoro::Task<> addCustomer(CustomerEntity customer, bool force = false);
    // Only an exact match with another customer is refused; a shared phone is allowed. A failure
    // of the write ends in the error state and is thrown as well.
    QCoro::Task<> updateCustomer(CustomerEntity customer);
    QCoro::Task<CustomerDuplicateCheckResult>
    checkDuplicates(QString name, QString phone, std::optional<QString> excludeId = std::nullopt);
    // A customer whose balance is not settled is refused; the refusal, like any failure, ends in
    // the error state and is not thrown.
    QCoro::Task<> deleteCustomer(QString customerId, QString approverId, QString approverName);
    // The ledger row and its audit entry commit together or not at all; a failure of either is
    // thrown before anything else happens. The same holds for a manual debt.
    QCoro::Task<> recordCollection(QString customerId,
                                   QString paymentMethod,
                                   std::optional<QString> notes,
                                   std::optional<Json> metadata,
                                   double amount);
    QCoro::Task<> recordManualDebt(QString customerId, QString note, double amount);

protected:
    struct ListQuery
    {
        QString search;
        CustomerBalanceFilter filter = CustomerBalanceFilter::all;
        CustomerSortOption sort = CustomerSortOption::nameAsc;
    };
    // What this list follows, watched.
    virtual ListQuery watchQuery(const Ref &ref);
    // This list's own provider, among the views a write invalidates.
    virtual const ProviderBase &ownProvider() const;

    Ref m_ref;

private:
    using Loader = PaginationService<CustomerEntity>;

    QCoro::Task<QList<CustomerEntity>> firstPage();
    // Resolves once the first load has ended; fails with its error when it failed.
    QCoro::Task<> listLoaded();
    // Loading, then `write` and the first page again as one step; a failure becomes the error
    // state and is returned (null when none).
    struct Failure
    {
        std::exception_ptr error;
    };
    QCoro::Task<Failure> writeAndReload(std::function<void()> write);
    // Every customer view reads again and a sync cycle is asked for. This holder may be disposed
    // by it, so callers touch nothing of it afterwards.
    void invalidateAll();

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
    const ProviderBase &ownProvider() const override;
};

class OrdersCustomersController final : public CustomersController
{
public:
    using CustomersController::CustomersController;

protected:
    ListQuery watchQuery(const Ref &ref) override;
    const ProviderBase &ownProvider() const override;
};

class CollectionCustomersController final : public CustomersController
{
public:
    using CustomersController::CustomersController;

    // The collection screen's collection. A card amount is charged on the terminal first; its
    // failures are thrown before anything is written. When recording fails after the charge, the
    // payment is marked unreconciled and kept, so a retry of the same customer, amount and method
    // records it without charging the card again.
    QCoro::Task<>
    submitCollection(QString customerId, QString paymentMethod, QString notes, double amount);

protected:
    ListQuery watchQuery(const Ref &ref) override;
    const ProviderBase &ownProvider() const override;
};

} // namespace korvane
