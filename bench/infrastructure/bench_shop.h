#pragma once

// The set-up the benchmarks share: a shop file of their own for the run, opened as the program
// opens it and written as the counter writes (WAL, synchronous FULL), and a container over it
// that syncs nothing and keeps its preferences in memory.

#include "platform/container/container.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace korvane {
class LegacyDatabase;
}

namespace korvane::bench {

class BenchShop
{
public:
    // A copy of `source`, or a new empty shop when `source` is empty. The program's home
    // (KORVANE_HOME) goes into the run's folder unless it is set.
    explicit BenchShop(const QString &source = {});
    ~BenchShop();

    BenchShop(const BenchShop &) = delete;
    BenchShop &operator=(const BenchShop &) = delete;

    // Made once, after the file holds what the benchmark needs; `extra` adds to the overrides.
    Container &startContainer(std::vector<ProviderOverride> extra = {});

    QString path() const { return m_path; }
    LegacyDatabase &database() const { return *m_database; }
    SQLite::Database &db() const;
    Container &container() const { return *m_container; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<LegacyDatabase> m_database;
    std::unique_ptr<Container> m_container;
};

// The first column of every row of `sql`, as text.
std::vector<std::string> columnOf(SQLite::Database &db, const char *sql);

// The cached large shop (see legacy_workload.h) with 10,000 orders of 3 lines spread over 2025
// and 2026 in six statuses, ids "bench-order-<n>", and stock enough for any order.
inline constexpr int kOrdersShopOrders = 10'000;
QString ordersShopFile();

} // namespace korvane::bench
