#pragma once

// A shop's worth of data for the legacy database benchmarks: products, customers, sales with
// their lines and the customer ledger, written in bulk into a file of any schema version (each
// table gets the columns of the file's own form of it).

#include <QString>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace korvane::bench {

struct WorkloadSize
{
    int products = 0;
    int customers = 0;
    int sales = 0;
    int linesPerSale = 0;
};

using Value = std::variant<std::monostate, long long, double, std::string>;

// An INSERT of the wanted columns the table has in this file; values for the others are dropped.
class BulkInsert
{
public:
    BulkInsert(SQLite::Database &db, const std::string &table, std::vector<std::string> wanted);
    ~BulkInsert();

    void insert(const std::vector<Value> &values);

private:
    std::vector<std::string> m_wanted;
    std::vector<std::size_t> m_used;
    std::unique_ptr<SQLite::Statement> m_statement;
};

// An id shaped like a UUID, distinct for each (kind, n).
std::string uuidLike(char kind, long long n);
// Minutes after 2025-01-01 00:00 as local ISO-8601 text with milliseconds.
std::string timeAt(long long minutes);
// Lira as kuruş, rounded.
long long minor(double lira);

extern const char *const kProductCategories[5];

// The columns fillShop writes for a sale line and a ledger row, in the order of its values.
std::vector<std::string> saleLineColumns();
std::vector<std::string> ledgerColumns();

// About 200 MB at version 63.
inline constexpr WorkloadSize kLargeShop { 20'000, 10'000, 125'000, 3 };

// Fills the open database in one transaction. The ledger and product index triggers are set
// aside for the load and put back after it (the index rebuilt from every product at once), and
// the customers' balances are then reconciled with their ledger, so that an opening finds
// nothing to repair.
void fillShop(SQLite::Database &db, const WorkloadSize &size);

// The cached file at `name` in the benchmark cache folder ($KORVANE_BENCH_CACHE, or
// "korvane-bench-cache" in the temporary folder), written by `build` (which gets a path to write)
// when it is not there yet. Repeated runs reuse it.
QString cachedFile(const QString &name, void (*build)(const QString &path));

// Gives `customerId` a long-standing account: `rows` ledger rows, two debts to each collection,
// amounts of 10 to 26 lira spread over 2024, with ids `idPrefix` + row number. The ledger trigger
// keeps the customer's balance.
void addAccountHistory(SQLite::Database &db,
                       const std::string &customerId,
                       const std::string &idPrefix,
                       int rows);

// The cached ~200 MB version-63 shop (kLargeShop), built on first use.
QString largeShopFile();

} // namespace korvane::bench
