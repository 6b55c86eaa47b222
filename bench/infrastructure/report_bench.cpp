// The report and dashboard figures over a copy of the cached shop-year (150,000 sales of 500,000
// lines, 180,000 ledger rows, 10,000 orders; see shop_year.h), read at the evening of its busy
// last day, each beside the same statements run bare:
//   BM_Dashboard: getDashboardData, its seven reads on worker connections;
//   BM_FullReport/0 and /1: getFullReport for "Bu Ay" and "Son 3 Ay" (summary, daily revenue,
//     categories, top products and receivables aging);
//   BM_DebtAging: getDebtAging;
//   BM_VatQuarter: getVatBreakdown of the third quarter;
//   BM_SaleDuringReport: a 20-line sale committed through SalesController while a "Son 3 Ay" full
//     report runs on the workers, beside the same sale with nothing running (a tight loop of
//     sales) and the same sale right after the report has ended (`_ReportEndedBaseline`: what a
//     sale costs after other work with nothing beside it, its caches no longer warm).
// Each figure's baseline is the statements our call ran, stepped bare (see year_figures.h).

#include "year_figures.h"

#include "domain/services/dashboard_service.h"
#include "domain/services/report_service.h"
#include "infrastructure/repositories/sqlite_report_repository.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace korvane {
namespace {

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

// What the figures come to, once, so a run shows they are not empty; on the error stream, so a
// JSON table on the output stays whole.
void describeFigures()
{
    static const bool described = [] {
        YearShop &shop = YearShop::instance();
        for (int which : { 0, 1 }) {
            const ReportSummary s
                    = awaitFigures(shop.reportService->getSummary(reportRange(which)));
            const auto days = awaitFigures(shop.reportService->getRevenueChart(reportRange(which)));
            std::fprintf(stderr,
                         "%s: revenue %.2f over %lld sales, debt %.2f, collected %.2f, "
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
        std::fprintf(stderr,
                     "aging: %lld debtors, 0-30 %.2f, 31-60 %.2f, 61-90 %.2f, over 90 %.2f\n",
                     static_cast<long long>(aging.debtorCount),
                     aging.total0to30,
                     aging.total31to60,
                     aging.total61to90,
                     aging.totalOver90);
        const DashboardData d = awaitFigures(shop.dashboardService->getDashboardData());
        std::fprintf(stderr,
                     "today: %lld sales, revenue %.2f, collected %.2f, receivables %.2f, "
                     "%lld orders today\n",
                     static_cast<long long>(d.summary.totalSales),
                     d.summary.totalRevenue,
                     d.summary.totalCollected,
                     d.summary.totalReceivables,
                     static_cast<long long>(d.orderSummary.todayCount));
        std::fflush(stderr);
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
    // The process's first sale prepares its statements and reads its pages cold; the baseline,
    // run after, never pays that, so neither side does.
    shop.sell();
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

void BM_SaleDuringReport_ReportEndedBaseline(benchmark::State &state)
{
    YearShop &shop = YearShop::instance();
    for (auto _ : state) {
        state.PauseTiming();
        awaitFigures(shop.reportService->getFullReport(DateRange::last3Months()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(shop.sell());
    }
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
BENCHMARK(korvane::BM_SaleDuringReport_ReportEndedBaseline)
        ->Iterations(8)
        ->Unit(benchmark::kMillisecond);
