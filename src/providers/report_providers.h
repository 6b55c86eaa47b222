#pragma once

#include "domain/services/detached_task.h"
#include "domain/services/report_service.h"
#include "infrastructure/repositories/cloud_analytics_repository.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "platform/container/async_notifier.h"
#include "platform/container/provider_family.h"
#include "platform/shell/file_sharer.h"
#include "providers/dashboard_providers.h"
#include "providers/network_providers.h"
#include "providers/report_controller.h"

namespace korvane {

inline const Provider<IReportRepository> reportRepositoryProvider {
    "reportRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IReportRepository> {
        return std::make_shared<SqliteReportRepository>(ref.watch(reportReadConnectionProvider));
    }
};

inline const Provider<ReportService> reportServiceProvider {
    "reportServiceProvider",
    [](Ref &ref) {
        return std::make_shared<ReportService>(ref.watch(reportRepositoryProvider));
    }
};

inline const Provider<CloudAnalyticsRepository> cloudAnalyticsRepositoryProvider {
    "cloudAnalyticsRepositoryProvider",
    [](Ref &ref) {
        return std::make_shared<CloudAnalyticsRepository>(ref.watch(apiClientProvider),
                                                          EnvironmentConfig::current());
    }
};

// How exported files reach the user; the application installs the desktop's share step. Without
// one, sharing fails and the export reports it.
inline const Provider<FileSharer> fileSharerProvider {
    "fileSharerProvider",
    [](Ref &) {
        return std::shared_ptr<FileSharer>();
    }
};

// One report figure: loads once when first read and keeps its value until an invalidation.
template<class T>
class ReportFigureNotifier : public AsyncNotifier<T>
{
public:
    void start(QCoro::Task<T> task)
    {
        runDetached(this->load(std::move(task)), QStringLiteral("reportFigure"));
    }
};

namespace detail {
template<class T, class Read>
std::shared_ptr<ReportFigureNotifier<T>> reportFigure(Read read)
{
    auto holder = std::make_shared<ReportFigureNotifier<T>>();
    holder->start(read());
    return holder;
}
} // namespace detail

inline const ProviderFamily<ReportFigureNotifier<ReportSummary>, DateRange> reportSummaryProvider {
    "reportSummaryProvider",
    [](Ref &ref, const DateRange &range) {
        auto service = ref.watch(reportServiceProvider);
        return detail::reportFigure<ReportSummary>([&] { return service->getSummary(range); });
    }
};

inline const ProviderFamily<ReportFigureNotifier<QList<DailyRevenue>>, DateRange>
        dailyRevenueProvider { "dailyRevenueProvider", [](Ref &ref, const DateRange &range) {
                                  auto service = ref.watch(reportServiceProvider);
                                  return detail::reportFigure<QList<DailyRevenue>>(
                                          [&] { return service->getRevenueChart(range); });
                              } };

inline const ProviderFamily<ReportFigureNotifier<QList<CategoryRevenue>>, DateRange>
        categoryRevenueProvider { "categoryRevenueProvider", [](Ref &ref, const DateRange &range) {
                                     auto service = ref.watch(reportServiceProvider);
                                     return detail::reportFigure<QList<CategoryRevenue>>(
                                             [&] { return service->getCategoryBreakdown(range); });
                                 } };

inline const ProviderFamily<ReportFigureNotifier<QList<ProductPerformance>>, DateRange>
        topProductsProvider { "topProductsProvider", [](Ref &ref, const DateRange &range) {
                                 auto service = ref.watch(reportServiceProvider);
                                 return detail::reportFigure<QList<ProductPerformance>>(
                                         [&] { return service->getTopProducts(range); });
                             } };

inline const Provider<ReportFigureNotifier<QList<DebtAgingRow>>> debtAgingProvider {
    "debtAgingProvider",
    [](Ref &ref) {
        auto service = ref.watch(reportServiceProvider);
        return detail::reportFigure<QList<DebtAgingRow>>([&] { return service->getDebtAging(); });
    }
};

inline const Provider<ReportFigureNotifier<AgingSummary>> agingSummaryProvider {
    "agingSummaryProvider",
    [](Ref &ref) {
        auto service = ref.watch(reportServiceProvider);
        return detail::reportFigure<AgingSummary>([&] { return service->getAgingSummary(); });
    }
};

inline const Provider<ReportController> reportControllerProvider {
    "reportControllerProvider", detail::builtHolder<ReportController>()
};

} // namespace korvane
