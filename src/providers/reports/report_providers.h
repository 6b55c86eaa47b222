#pragma once

#include "domain/services/detached_task.h"
#include "domain/services/report_service.h"
#include "infrastructure/repositories/cloud_analytics_repository.h"
#include "platform/container/async_notifier.h"
#include "platform/container/provider_family.h"
#include "platform/shell/file_sharer.h"
#include "providers/app/network_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/reports/report_controller.h"

namespace korvane {

extern const Provider<IReportRepository> reportRepositoryProvider;

extern const Provider<ReportService> reportServiceProvider;

extern const Provider<CloudAnalyticsRepository> cloudAnalyticsRepositoryProvider;

// How exported files reach the user; the application installs the desktop's share step. Without
// one, sharing fails and the export reports it.
extern const Provider<FileSharer> fileSharerProvider;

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

extern const ProviderFamily<ReportFigureNotifier<ReportSummary>, DateRange> reportSummaryProvider;

extern const ProviderFamily<ReportFigureNotifier<QList<DailyRevenue>>, DateRange>
        dailyRevenueProvider;

extern const ProviderFamily<ReportFigureNotifier<QList<CategoryRevenue>>, DateRange>
        categoryRevenueProvider;

// The period's sales alone by category: the lines of the X and Z report prints.
extern const ProviderFamily<ReportFigureNotifier<QList<CategoryRevenue>>, DateRange>
        saleCategoryRevenueProvider;

extern const ProviderFamily<ReportFigureNotifier<QList<ProductPerformance>>, DateRange>
        topProductsProvider;

extern const Provider<ReportFigureNotifier<QList<DebtAgingRow>>> debtAgingProvider;

extern const Provider<ReportFigureNotifier<AgingSummary>> agingSummaryProvider;

extern const Provider<ReportController> reportControllerProvider;

} // namespace korvane
