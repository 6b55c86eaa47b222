/*
 * Pins the text that toString gives for the customer query enumerations, compared as whole
 * strings. Both names are part of the text, so renaming an enumeration or a value in the output
 * fails here.
 */
#include "domain/repositories/customer_query_enums.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The text forms are shown and logged; they are the enumeration's name and the value's.
TEST(CustomerQueryEnums, TextFormIsEnumerationDotValue)
{
    EXPECT_EQ(toString(CustomerBalanceFilter::all), u"CustomerBalanceFilter.all");
    EXPECT_EQ(toString(CustomerBalanceFilter::clear), u"CustomerBalanceFilter.clear");
    // The sort options are checked from a table; a new option needs its own row, since nothing
    // here finds out that one is absent.
    const std::pair<CustomerSortOption, const char16_t *> sorts[] = {
        { CustomerSortOption::nameAsc, u"CustomerSortOption.nameAsc" },
        { CustomerSortOption::nameDesc, u"CustomerSortOption.nameDesc" },
        { CustomerSortOption::highestDebt, u"CustomerSortOption.highestDebt" },
        { CustomerSortOption::lowestDebt, u"CustomerSortOption.lowestDebt" },
        { CustomerSortOption::newestDebt, u"CustomerSortOption.newestDebt" },
        { CustomerSortOption::oldestDebt, u"CustomerSortOption.oldestDebt" },
    };
    // The table holds plain UTF-16 pointers, which are turned into QString so that the comparison
    // is by content and not by address.
    for (const auto &[option, text] : sorts)
        EXPECT_EQ(toString(option), QString::fromUtf16(text));
    EXPECT_EQ(toString(CustomerDuplicateStatus::phoneConflict),
              u"CustomerDuplicateStatus.phoneConflict");
}

} // namespace
} // namespace korvane
