#include "domain/repositories/customer_query_enums.h"

namespace korvane {

QString toString(CustomerBalanceFilter filter)
{
    switch (filter) {
    case CustomerBalanceFilter::all:
        return QStringLiteral("CustomerBalanceFilter.all");
    case CustomerBalanceFilter::debt:
        return QStringLiteral("CustomerBalanceFilter.debt");
    case CustomerBalanceFilter::credit:
        return QStringLiteral("CustomerBalanceFilter.credit");
    case CustomerBalanceFilter::clear:
        return QStringLiteral("CustomerBalanceFilter.clear");
    }
    return {};
}

QString toString(CustomerSortOption option)
{
    switch (option) {
    case CustomerSortOption::nameAsc:
        return QStringLiteral("CustomerSortOption.nameAsc");
    case CustomerSortOption::nameDesc:
        return QStringLiteral("CustomerSortOption.nameDesc");
    case CustomerSortOption::highestDebt:
        return QStringLiteral("CustomerSortOption.highestDebt");
    case CustomerSortOption::lowestDebt:
        return QStringLiteral("CustomerSortOption.lowestDebt");
    case CustomerSortOption::newestDebt:
        return QStringLiteral("CustomerSortOption.newestDebt");
    case CustomerSortOption::oldestDebt:
        return QStringLiteral("CustomerSortOption.oldestDebt");
    }
    return {};
}

QString toString(CustomerDuplicateStatus status)
{
    switch (status) {
    case CustomerDuplicateStatus::none:
        return QStringLiteral("CustomerDuplicateStatus.none");
    case CustomerDuplicateStatus::exactMatch:
        return QStringLiteral("CustomerDuplicateStatus.exactMatch");
    case CustomerDuplicateStatus::phoneConflict:
        return QStringLiteral("CustomerDuplicateStatus.phoneConflict");
    }
    return {};
}

} // namespace korvane
