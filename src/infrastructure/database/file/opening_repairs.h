#pragma once

#include <QString>

namespace SQLite {
class Database;
}

namespace korvane {

// How a customer name is stored and how it is searched: the Turkish upper case and the folded
// search form. Both come from the Turkish text rules.
struct CustomerNameForms
{
    QString (*stored)(const QString &name) = nullptr;
    QString (*searchable)(const QString &name) = nullptr;
};

// The data repairs every opening of the legacy file runs once the file is accepted.
class OpeningRepairs
{
public:
    // Sets every customer's balance to the sum of its ledger effects where they differ by more
    // than 0.001 (a sum below 0.009 counts as 0). Returns the rows changed; never throws (logs).
    static int reconcileAllCustomerBalances(SQLite::Database &db);

    // Which balances setCustomerBalancesFromLedger writes.
    enum class BalanceFit {
        // Only those more than the tolerance away from their ledger.
        beyondTolerance,
        // Every one that is not its ledger's figure to the last digit, so workstations holding
        // the same ledger hold the same balance; those within the tolerance are not counted.
        exact,
    };

    // Sets customers' balances to the exact sum of their ledger effects (a sum below 0.009 in
    // size counts as 0, a customer without rows as 0), the same figure for the same ledger in
    // any row order, as `fit` says. Returns how many balances were more than `tolerance` away
    // from it; throws what SQLite threw. With `customersIn`, the name of a table with an `id`
    // column, only the customers it lists.
    static int setCustomerBalancesFromLedger(SQLite::Database &db,
                                             double tolerance,
                                             BalanceFit fit,
                                             const char *customersIn = nullptr);

    // When some customer lacks a search name, rewrites every named customer's name in its
    // stored form with its search form, in one transaction; the walk-in customer (empty id) is
    // never touched. Returns the names changed; never throws (logs).
    static int standardizeCustomerNamesToTurkishUppercase(SQLite::Database &db,
                                                          const CustomerNameForms &forms);
};

} // namespace korvane
