#pragma once

#include "config/turkish_normalization.h"
#include "domain/repositories/i_customer_repository.h"

#include <memory>

namespace korvane {

struct CustomerSearchResult
{
    QList<CustomerEntity> customers;
};

// Turns a page request of a customer list into one page of the repository.
class CustomerSearchService
{
public:
    explicit CustomerSearchService(std::shared_ptr<ICustomerRepository> repository)
        : m_repository(std::move(repository))
    { }

    CustomerSearchResult searchCustomers(int pageSize,
                                         int pageIndex,
                                         const QString &query,
                                         CustomerBalanceFilter balanceFilter
                                         = CustomerBalanceFilter::all,
                                         CustomerSortOption sortOption
                                         = CustomerSortOption::nameAsc) const
    {
        return { m_repository->findFiltered(balanceFilter,
                                            pageSize,
                                            pageSize * pageIndex,
                                            TurkishNormalization::normalizeTurkish(query),
                                            sortOption) };
    }

private:
    std::shared_ptr<ICustomerRepository> m_repository;
};

} // namespace korvane
