// The end-of-day report of the shop-year's busy last day (1,500 sales, 150 collections, 80
// orders delivered and paid off; see shop_year.h) over a copy of the cached shop-year:
//   BM_EndOfDayReport: EndOfDayRepository::getReport, its reads as one job on the report
//   reader's worker and the report assembled from them, as the end-of-day screen asks for it;
//   BM_EndOfDayReport_Baseline: the statements that call ran, stepped bare (see year_figures.h).
// After the pair it prints the report's time and its ratio to the bare statements, whose goal is
// at most 2x; the report should be on screen well within a second. These lines go to the error
// stream, so a JSON table on the output stays whole. With KORVANE_BENCH_TRACE set
// it also prints the five slowest statements.

#include "shop_year.h"
#include "year_figures.h"

#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/end_of_day_repository.h"
#include "providers/app/database_providers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace korvane {
namespace {

constexpr double kEndOfDayGoalRatio = 2.0;

EndOfDayRepository &endOfDayRepository()
{
    static EndOfDayRepository repository = [] {
        YearShop &shop = YearShop::instance();
        return EndOfDayRepository(*shop.base.container().read(dbGatewayProvider), shop.reader);
    }();
    return repository;
}

EndOfDayReport busyDayReport()
{
    return awaitFigures(
            endOfDayRepository().getReport(QDateTime(bench::kShopYearBusyDay, QTime(12, 0))));
}

Figure &endOfDayFigure()
{
    return figure("end of day", [] { benchmark::DoNotOptimize(busyDayReport()); });
}

// What the day holds, once, so a run shows the report read the whole busy day.
void describeEndOfDay(benchmark::State &state)
{
    static const bool described = [] {
        const EndOfDayReport r = busyDayReport();
        std::fprintf(stderr,
                     "%s: %lld sales, %lld collections, %lld orders delivered (paid on delivery "
                     "%.2f cash, %.2f card), revenue %.2f, refunds %.2f, expected cash %.2f, "
                     "POS card %.2f, receivables %.2f, %lld rows skipped\n",
                     endOfDayKey(r.date).toUtf8().constData(),
                     static_cast<long long>(r.saleDetails.size()),
                     static_cast<long long>(r.cashFlow.collections.size()),
                     static_cast<long long>(r.orderBreakdown.deliveredCount),
                     r.orderBreakdown.deliveredCash,
                     r.orderBreakdown.deliveredCard,
                     r.totalRevenue,
                     r.totalRefunds,
                     r.cashFlow.expectedCash(),
                     r.cashFlow.totalPosCard(),
                     r.receivables.totalReceivables,
                     static_cast<long long>(r.skippedRows));
        std::fflush(stderr);
        // Cancelled sales stay out of the sales list; collections and deliveries all count, and
        // the day's payments on earlier sales are collections too.
        return !r.saleDetails.isEmpty()
                && r.cashFlow.collections.size() >= bench::kShopYearBusyCollections
                && r.orderBreakdown.deliveredCount == bench::kShopYearBusyDeliveries
                && r.orderBreakdown.deliveredCash > 0 && r.orderBreakdown.deliveredCard > 0;
    }();
    if (!described)
        state.SkipWithError("the busy day's report misses some of its rows");
}

// With KORVANE_BENCH_TRACE set, prints the five slowest statements, each stepped bare once.
void showSlowestStatements(const Figure &f)
{
    static bool shown = false;
    if (shown || !qEnvironmentVariableIsSet("KORVANE_BENCH_TRACE"))
        return;
    shown = true;
    std::vector<std::pair<double, const std::string *>> timed;
    for (const std::string &statement : f.statements) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runBare({ statement }));
        timed.emplace_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count(),
                &statement);
    }
    std::sort(timed.begin(), timed.end(), [](const auto &a, const auto &b) {
        return a.first > b.first;
    });
    for (std::size_t i = 0; i < std::min<std::size_t>(5, timed.size()); ++i)
        std::fprintf(stderr, "TRACE %.1f ms %s\n", timed[i].first, timed[i].second->c_str());
}

// Mean seconds per round of each side, and our rounds, for the goal line.
double s_oursSeconds = 0.0;
long long s_oursRounds = 0;

template<class Round>
double endOfDayMeanSeconds(benchmark::State &state, Round round, long long *roundsRun = nullptr)
{
    using Steady = std::chrono::steady_clock;
    Steady::duration spent {};
    long long rounds = 0;
    for (auto _ : state) {
        const Steady::time_point start = Steady::now();
        round();
        spent += Steady::now() - start;
        ++rounds;
    }
    if (roundsRun)
        *roundsRun = rounds;
    return rounds ? std::chrono::duration<double>(spent).count() / double(rounds) : 0.0;
}

void BM_EndOfDayReport(benchmark::State &state)
{
    describeEndOfDay(state);
    const Figure &f = endOfDayFigure();
    s_oursSeconds = endOfDayMeanSeconds(state, f.ours, &s_oursRounds);
    state.counters["statements"] = double(f.statements.size());
}

void BM_EndOfDayReport_Baseline(benchmark::State &state)
{
    const Figure &f = endOfDayFigure();
    showSlowestStatements(f);
    std::pair<double, long long> result;
    const double bare = endOfDayMeanSeconds(state, [&] {
        result = runBare(f.statements);
        benchmark::DoNotOptimize(result);
    });
    state.counters["statements"] = double(f.statements.size());
    state.counters["rows"] = double(result.second);
    if (s_oursSeconds > 0 && bare > 0) {
        const double ratio = s_oursSeconds / bare;
        // The library may run a function more than once; each line says over how many rounds.
        std::fprintf(stderr,
                     "end-of-day report: %.1f ms (%lld rounds), the same statements bare %.1f ms "
                     "(%lld rounds), ratio %.2f (goal at most %.0fx: %s)\n",
                     s_oursSeconds * 1000.0,
                     s_oursRounds,
                     bare * 1000.0,
                     static_cast<long long>(state.iterations()),
                     ratio,
                     kEndOfDayGoalRatio,
                     ratio <= kEndOfDayGoalRatio ? "met" : "missed");
        std::fflush(stderr);
    }
}

} // namespace
} // namespace korvane

// The report is read on a worker thread, so the rounds are counted on the wall clock; a round takes
// most of a second, so a fixed number of them keeps one slow round from being the figure.
BENCHMARK(korvane::BM_EndOfDayReport)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_EndOfDayReport_Baseline)
        ->Iterations(8)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
