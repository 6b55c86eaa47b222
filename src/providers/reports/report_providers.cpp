#include "providers/reports/report_providers.h"

#include "domain/services/detached_task.h"
#include "infrastructure/repositories/sqlite_report_repository.h"

namespace korvane {

namespace {

template<class T, class Read>
std::shared_ptr<ReportFigureNotifier<T>> reportFigure(Read read)
{
    auto holder = std::make_shared<ReportFigureNotifier<T>>();
    holder->start(read());
    return holder;
}

} // namespace

const Provider<IReportRepository> reportRepositoryProvider {
    "reportRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IReportRepository> {
        return std::make_shared<SqliteReportRepository>(ref.watch(reportReadConnectionProvider));
    }
};

const Provider<ReportService> reportServiceProvider { "reportServiceProvider", [](Ref &ref) {
                                                         return std::make_shared<ReportService>(
                                                                 ref.watch(
                                                                         reportRepositoryProvider));
                                                     } };

const Provider<CloudAnalyticsRepository> cloudAnalyticsRepositoryProvider {
    "cloudAnalyticsRepositoryProvider",
    [](Ref &ref) {
        return std::make_shared<CloudAnalyticsRepository>(ref.watch(apiClientProvider),
                                                          EnvironmentConfig::current());
    }
};

const Provider<FileSharer> fileSharerProvider { "fileSharerProvider", [](Ref &) {
                                                   return std::shared_ptr<FileSharer>();
                                               } };

const ProviderFamily<ReportFigureNotifier<ReportSummary>, DateRange> reportSummaryProvider {
    "reportSummaryProvider",
    [](Ref &ref, const DateRange &range) {
        auto service = ref.watch(reportServiceProvider);
        return reportFigure<ReportSummary>([&] { return service->getSummary(range); });
    }
};

const ProviderFamily<ReportFigureNotifier<QList<DailyRevenue>>, DateRange> dailyRevenueProvider {
    "dailyRevenueProvider",
    [](Ref &ref, const DateRange &range) {
        auto service = ref.watch(reportServiceProvider);
        return reportFigure<QList<DailyRevenue>>([&] { return service->getRevenueChart(range); });
    }
};

const ProviderFamily<ReportFigureNotifier<QList<CategoryRevenue>>, DateRange>
        categoryRevenueProvider { "categoryRevenueProvider", [](Ref &ref, const DateRange &range) {
                                     auto service = ref.watch(reportServiceProvider);
                                     return reportFigure<QList<CategoryRevenue>>(
                                             [&] { return service->getCategoryBreakdown(range); });
                                 } };

const ProviderFamily<ReportFigureNotifier<QList<CategoryRevenue>>, DateRange>
        saleCategoryRevenueProvider { "saleCategoryRevenueProvider",
                                      [](Ref &ref, const DateRange &range) {
                                          auto service = ref.watch(reportServiceProvider);
                                          return reportFigure<QList<CategoryRevenue>>([&] {
                                              return service->getSaleCategoryBreakdown(range);
                                          });
                                      } };

const ProviderFamily<ReportFigureNotifier<QList<ProductPerformance>>, DateRange>
        topProductsProvider { "topProductsProvider", [](Ref &ref, const DateRange &range) {
                                 auto service = ref.watch(reportServiceProvider);
                                 return reportFigure<QList<ProductPerformance>>(
                                         [&] { return service->getTopProducts(range); });
                             } };

const Provider<ReportFigureNotifier<QList<DebtAgingRow>>> debtAgingProvider {
    "debtAgingProvider",
    [](Ref &ref) {
        auto service = ref.watch(reportServiceProvider);
        return reportFigure<QList<DebtAgingRow>>([&] { return service->getDebtAging(); });
    }
};

const Provider<ReportFigureNotifier<AgingSummary>> agingSummaryProvider {
    "agingSummaryProvider",
    [](Ref &ref) {
        auto service = ref.watch(reportServiceProvider);
        return reportFigure<AgingSummary>([&] { return service->getAgingSummary(); });
    }
};

const Provider<ReportController> reportControllerProvider {
    "reportControllerProvider", detail::builtHolder<ReportController>()
};

} // namespace korvane
