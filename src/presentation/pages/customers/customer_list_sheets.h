#pragma once

#include "domain/repositories/customer_query_enums.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace korvane {

class Container;

// The three sheets of the customers screen. The sort and the filter sheet answer with the
// chosen value, or none when they were closed with "Kapat", dragged away or dismissed; the
// pending choice inside a sheet changes nothing until "Uygula" or the reset button.
struct CustomerListSheets
{
    static QCoro::Task<std::optional<CustomerSortOption>> chooseSort(QWidget *host,
                                                                     CustomerSortOption current);
    static QCoro::Task<std::optional<CustomerBalanceFilter>>
    chooseFilter(QWidget *host, CustomerBalanceFilter current);
    // The installments due within a week or overdue; answers the customer id of a tapped entry.
    static QCoro::Task<std::optional<QString>> chooseDueInstallment(QWidget *host,
                                                                    Container &container);

    // The sheet title of a sort option, as the sort button's tooltip uses it.
    static QString sortTitle(CustomerSortOption option);
    // The chip label of a sort option and of a balance filter.
    static QString sortChipLabel(CustomerSortOption option);
    static QString filterChipLabel(CustomerBalanceFilter filter);
};

} // namespace korvane
