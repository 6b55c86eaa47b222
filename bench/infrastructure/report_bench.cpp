// The report and dashboard figures over a copy of the cached shop-year (150,000 sales of 500,000
// lines, 180,000 ledger rows, 10,000 orders; see shop_year.h), read at the evening of its busy
// last day, each beside the same statements run bare:
//   BM_Dashboard: getDashboardData, its seven reads on worker connections;
//   BM_FullReport/0 and /1: getFullReport for "Bu Ay" and "Son 3 Ay" (summary, daily revenue,
//     categories, top products and receivables aging);
//   BM_DebtAging: getDebtAging;
//   BM_VatQuarter: getVatBreakdown of the third quarter;
//   BM_SaleDuringReport: a 20-line sale committed through SalesController while a "Son 3 Ay" full
//     report runs on the workers, beside the same sale with nothing running.
// Each figure's baseline is the statements our call ran, captured from the worker connections'
// trace with their bound values, prepared and stepped on one bare read-only connection with
// every number of every row summed in plain C++.

#include "legacy_workload.h"
#include "shop_year.h"

#include "domain/services/dashboard_service.h"
#include "domain/services/report_service.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/sqlite_dashboard_repository.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/database_providers.h"
#include "providers/preferences_providers.h"
#include "providers/sales_controller_providers.h"
#include "providers/sales_flow_controller.h"
#include "providers/sync_trigger_providers.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>

namespace korvane {
namespace {

constexpr int kReportAwaitMs = 300'000;
constexpr int kSaleLines = 20;

// The statements the worker connections begin while a capture is on, with their bound values
// written in. Connections opened after install() are traced; the GUI thread's is not.
class StatementCapture
{
public:
    static void install()
    {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
    }
    static void uninstall()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
    }

    static std::vector<std::string> during(const std::function<void()> &run)
    {
        {
            std::lock_guard lock(s_mutex);
            s_statements.clear();
        }
        s_on = true;
        run();
        s_on = false;
        std::lock_guard lock(s_mutex);
        return s_statements;
    }

private:
    static int traceConnection(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
        return SQLITE_OK;
    }

    static int onStatement(unsigned, void *, void *statement, void *text)
    {
        // Trigger bodies are reported as comments; only statements the caller prepared count.
        if (!s_on || std::string_view(static_cast<const char *>(text)).rfind("--", 0) == 0)
            return 0;
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        if (!expanded)
            return 0;
        std::lock_guard lock(s_mutex);
        s_statements.emplace_back(expanded);
        sqlite3_free(expanded);
        return 0;
    }

    static inline std::atomic<bool> s_on { false };
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_statements;
};

struct YearShop
{
    QTemporaryDir dir;
    std::unique_ptr<ScopedClock> clock;
    std::unique_ptr<LegacyDatabase> database;
    std::shared_ptr<ReportReadConnection> reader;
    std::shared_ptr<SqliteReportRepository> reports;
    std::unique_ptr<ReportService> reportService;
    std::unique_ptr<DashboardService> dashboardService;
    std::unique_ptr<SQLite::Database> bare;
    std::unique_ptr<Container> container;
    QString customer;
    QList<SaleItemInput> lines;

    YearShop()
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        const QString source = bench::shopYearFile();
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        if (!QFile::copy(source, path))
            throw std::runtime_error("cannot copy the shop-year");
        clock = std::make_unique<ScopedClock>(std::make_shared<ManualClock>(bench::shopYearNow()));
        database = std::make_unique<LegacyDatabase>(path);
        SQLite::Database &db = database->getDatabase();
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("PRAGMA synchronous = FULL");
        pickSale(db);

        StatementCapture::install();
        reader = std::make_shared<ReportReadConnection>(*database);
        reports = std::make_shared<SqliteReportRepository>(reader);
        reportService = std::make_unique<ReportService>(reports);
        dashboardService = std::make_unique<DashboardService>(
                std::make_shared<SqliteDashboardRepository>(reader));
        bare = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY);
        container = std::make_unique<Container>(std::vector<ProviderOverride> {
                databaseProvider.overrideWithValue(
                        std::shared_ptr<LegacyDatabase>(database.get(), [](LegacyDatabase *) {})),
                sharedPreferencesProvider.overrideWithValue(
                        std::make_shared<InMemoryPreferences>()),
                syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})) });
        container->read(salesControllerProvider); // its first list read stays outside the timings
    }

    // A customer with an account and twenty products with stock enough for every sale of a run.
    void pickSale(SQLite::Database &db)
    {
        SQLite::Statement who(db, "SELECT id FROM customers WHERE id <> '' ORDER BY rowid LIMIT 1");
        who.executeStep();
        customer = QString::fromStdString(who.getColumn(0).getString());
        SQLite::Statement picked(db, "SELECT id, price FROM products ORDER BY rowid LIMIT ?");
        picked.bind(1, kSaleLines);
        while (picked.executeStep()) {
            SaleItemInput item;
            item.productId = QString::fromStdString(picked.getColumn(0).getString());
            item.unitPrice = picked.getColumn(1).getDouble();
            item.quantity = 1 + lines.size() % 3;
            item.saleQuantity = item.quantity;
            lines.push_back(item);
        }
        db.exec("UPDATE products SET quantity = 1000000 WHERE rowid IN "
                "(SELECT rowid FROM products ORDER BY rowid LIMIT "
                + std::to_string(kSaleLines) + ")");
    }

    SaleEntity sell()
    {
        double total = 0.0;
        for (const SaleItemInput &line : lines)
            total += line.amountCents() / 100.0;
        return *container->read(salesControllerProvider)
                        ->createSale(customer,
                                     {},
                                     lines,
                                     QStringLiteral("karma"),
                                     std::nullopt,
                                     0,
                                     total / 2);
    }

    static YearShop &instance()
    {
        static YearShop shop;
        return shop;
    }
};

template<typename T>
T awaitFigures(QCoro::Task<T> task)
{
    return test::awaitTask(std::move(task), kReportAwaitMs);
}

// The figure of each benchmark: our call, and the statements it ran, captured once.
struct Figure
{
    std::function<void()> ours;
    std::vector<std::string> statements;
};

Figure &figure(const std::string &name, std::function<void()> ours)
{
    static std::map<std::string, Figure> figures;
    auto found = figures.find(name);
    if (found == figures.end()) {
        Figure made { ours, StatementCapture::during(ours) };
        if (made.statements.empty())
            throw std::runtime_error(name + ": no statement was captured");
        found = figures.emplace(name, std::move(made)).first;
    }
    return found->second;
}

// Every statement stepped to its end on the bare connection; what comes back is the sum of every
// number of every row, and the number of rows.
std::pair<double, long long> runBare(const std::vector<std::string> &statements)
{
    SQLite::Database &db = *YearShop::instance().bare;
    double sum = 0.0;
    long long rows = 0;
    for (const std::string &text : statements) {
        SQLite::Statement q(db, text);
        const int columns = q.getColumnCount();
        while (q.executeStep()) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                const SQLite::Column column = q.getColumn(c);
                if (column.isInteger() || column.isFloat())
                    sum += column.getDouble();
            }
        }
    }
    return { sum, rows };
}

void runOurs(benchmark::State &state, const Figure &f)
{
    for (auto _ : state)
        f.ours();
    state.counters["statements"] = double(f.statements.size());
}

void runBaseline(benchmark::State &state, const Figure &f)
{
    std::pair<double, long long> result;
    for (auto _ : state) {
        result = runBare(f.statements);
        benchmark::DoNotOptimize(result);
    }
    state.counters["statements"] = double(f.statements.size());
    state.counters["rows"] = double(result.second);
}

Figure &dashboardFigure()
{
    return figure("dashboard", [] {
        const DashboardData data
                = awaitFigures(YearShop::instance().dashboardService->getDashboardData());
        benchmark::DoNotOptimize(data);
    });
}

DateRange reportRange(int which)
{
    return which == 0 ? DateRange::thisMonth() : DateRange::last3Months();
}

Figure &fullReportFigure(int which)
{
    return figure("full" + std::to_string(which), [which] {
        awaitFigures(YearShop::instance().reportService->getFullReport(reportRange(which)));
    });
}

Figure &agingFigure()
{
    return figure("aging", [] {
        const QList<DebtAgingRow> rows = awaitFigures(YearShop::instance().reports->getDebtAging());
        benchmark::DoNotOptimize(rows);
    });
}

Figure &vatFigure()
{
    return figure("vat", [] {
        const std::vector<Json> rows = awaitFigures(YearShop::instance().reports->getVatBreakdown(
                QDateTime(QDate(2025, 7, 1), QTime(0, 0)),
                QDateTime(QDate(2025, 9, 30), QTime(23, 59, 59))));
        benchmark::DoNotOptimize(rows);
    });
}

// What the figures come to, once, so a run shows they are not empty.
void describeFigures()
{
    static const bool described = [] {
        YearShop &shop = YearShop::instance();
        for (int which : { 0, 1 }) {
            const ReportSummary s
                    = awaitFigures(shop.reportService->getSummary(reportRange(which)));
            const auto days = awaitFigures(shop.reportService->getRevenueChart(reportRange(which)));
            std::printf("%s: revenue %.2f over %lld sales, debt %.2f, collected %.2f, "
                        "%lld new customers, %lld days\n",
                        label(reportRange(which).preset).toUtf8().constData(),
                        s.totalRevenue,
                        static_cast<long long>(s.totalSales),
                        s.totalDebt,
                        s.totalCollected,
                        static_cast<long long>(s.newCustomers),
                        static_cast<long long>(days.size()));
        }
        const AgingSummary aging = awaitFigures(shop.reportService->getAgingSummary());
        std::printf("aging: %lld debtors, 0-30 %.2f, 31-60 %.2f, 61-90 %.2f, over 90 %.2f\n",
                    static_cast<long long>(aging.debtorCount),
                    aging.total0to30,
                    aging.total31to60,
                    aging.total61to90,
                    aging.totalOver90);
        const DashboardData d = awaitFigures(shop.dashboardService->getDashboardData());
        std::printf("today: %lld sales, revenue %.2f, collected %.2f, receivables %.2f, "
                    "%lld orders today\n",
                    static_cast<long long>(d.summary.totalSales),
                    d.summary.totalRevenue,
                    d.summary.totalCollected,
                    d.summary.totalReceivables,
                    static_cast<long long>(d.orderSummary.todayCount));
        std::fflush(stdout);
        return true;
    }();
    (void)described;
}

void BM_Dashboard(benchmark::State &state)
{
    describeFigures();
    runOurs(state, dashboardFigure());
}

void BM_Dashboard_Baseline(benchmark::State &state)
{
    runBaseline(state, dashboardFigure());
}

void BM_FullReport(benchmark::State &state)
{
    runOurs(state, fullReportFigure(int(state.range(0))));
}

void BM_FullReport_Baseline(benchmark::State &state)
{
    runBaseline(state, fullReportFigure(int(state.range(0))));
}

void BM_DebtAging(benchmark::State &state)
{
    runOurs(state, agingFigure());
}

void BM_DebtAging_Baseline(benchmark::State &state)
{
    runBaseline(state, agingFigure());
}

void BM_VatQuarter(benchmark::State &state)
{
    runOurs(state, vatFigure());
}

void BM_VatQuarter_Baseline(benchmark::State &state)
{
    runBaseline(state, vatFigure());
}

void BM_SaleDuringReport(benchmark::State &state)
{
    YearShop &shop = YearShop::instance();
    StatementCapture::uninstall();
    for (auto _ : state) {
        // Started first: its five reads are on the workers before the sale begins.
        auto report = shop.reportService->getFullReport(DateRange::last3Months());
        benchmark::DoNotOptimize(shop.sell());
        state.PauseTiming();
        awaitFigures(std::move(report));
        state.ResumeTiming();
    }
}

void BM_SaleDuringReport_Baseline(benchmark::State &state)
{
    YearShop &shop = YearShop::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(shop.sell());
}

} // namespace
} // namespace korvane

// Our calls work on worker threads, so the rounds are counted on the wall clock.
BENCHMARK(korvane::BM_Dashboard)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_Dashboard_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_FullReport)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_FullReport_Baseline)
        ->Arg(0)
        ->Arg(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_DebtAging)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_DebtAging_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_VatQuarter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_VatQuarter_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
// Each round waits for its report (seconds) outside the timing, so the rounds are few.
BENCHMARK(korvane::BM_SaleDuringReport)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SaleDuringReport_Baseline)->Iterations(8)->Unit(benchmark::kMillisecond);
