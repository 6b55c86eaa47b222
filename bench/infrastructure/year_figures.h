#pragma once

// What the figure benchmarks over the shop-year share: a copy of the cached shop-year (see
// shop_year.h) read at the evening of its busy last day through the report reader's workers, the
// statements those workers run caught with their bound values, and the same statements stepped on
// one bare read-only connection with every number of every row summed in plain C++.

#include "bench_shop.h"

#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"
#include "platform/clock/clock.h"
#include "support/await_task.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

class DashboardService;
class ReportReadConnection;
class ReportService;
class SqliteReportRepository;

// The statements the worker connections begin while a capture is on, with their bound values
// written in. Connections opened after install() are traced; the GUI thread's is not.
class StatementCapture
{
public:
    static void install();
    static void uninstall();
    static std::vector<std::string> during(const std::function<void()> &run);
};

struct YearShop
{
    std::unique_ptr<ScopedClock> clock;
    bench::BenchShop base;
    std::shared_ptr<ReportReadConnection> reader;
    std::shared_ptr<SqliteReportRepository> reports;
    std::unique_ptr<ReportService> reportService;
    std::unique_ptr<DashboardService> dashboardService;
    std::unique_ptr<SQLite::Database> bare;
    QString customer;
    QList<SaleItemInput> lines;

    YearShop();
    ~YearShop();

    // A customer with an account and twenty products with stock enough for every sale of a run.
    void pickSale();
    // A 20-line "karma" sale, half paid, through SalesController.
    SaleEntity sell();

    static YearShop &instance();
};

inline constexpr int kYearFigureAwaitMs = 300'000;

template<typename T>
T awaitFigures(QCoro::Task<T> task)
{
    return test::awaitTask(std::move(task), kYearFigureAwaitMs);
}

// The figure of a benchmark: our call, and the statements it ran, captured on its first use.
struct Figure
{
    std::function<void()> ours;
    std::vector<std::string> statements;
};
Figure &figure(const std::string &name, std::function<void()> ours);

// Every statement stepped to its end on the bare connection; what comes back is the sum of every
// number of every row, and the number of rows.
std::pair<double, long long> runBare(const std::vector<std::string> &statements);

// The rounds of our call, and of the bare statements, with the statements (and rows) counted.
void runOurs(benchmark::State &state, const Figure &f);
void runBaseline(benchmark::State &state, const Figure &f);

} // namespace korvane
