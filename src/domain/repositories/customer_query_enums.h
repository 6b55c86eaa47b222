#pragma once

// The options of the customer list queries and the outcome of the duplicate check. They are
// compared by identity and shown by name, never by position.

#include <QString>

namespace korvane {

// Which balances the customer list shows: all, those who owe, those in credit, those at zero.
enum class CustomerBalanceFilter { all, debt, credit, clear };

// The order of the customer list; nameAsc is the list's default.
enum class CustomerSortOption {
    nameAsc,
    nameDesc,
    highestDebt,
    lowestDebt,
    newestDebt,
    oldestDebt
};

// What the duplicate check before saving a customer found.
enum class CustomerDuplicateStatus { none, exactMatch, phoneConflict };

// "CustomerBalanceFilter.debt", "CustomerSortOption.nameAsc", "CustomerDuplicateStatus.none".
QString toString(CustomerBalanceFilter filter);
QString toString(CustomerSortOption option);
QString toString(CustomerDuplicateStatus status);

} // namespace korvane
