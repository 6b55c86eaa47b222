#include "domain/services/report_service.h"

#include "domain/utils/task_gather.h"

#include <exception>

namespace korvane {

ReportService::ReportService(std::shared_ptr<IReportRepository> repository)
    : m_repository(std::move(repository))
{ }

QCoro::Task<ReportSummary> ReportService::getSummary(DateRange range)
{
    auto task = m_repository->getSummary(range);
    co_return co_await std::move(task);
}

QCoro::Task<QList<DailyRevenue>> ReportService::getRevenueChart(DateRange range)
{
    auto task = m_repository->getDailyRevenue(range);
    co_return co_await std::move(task);
}

QCoro::Task<QList<CategoryRevenue>> ReportService::getCategoryBreakdown(DateRange range)
{
    auto task = m_repository->getCategoryRevenue(range);
    co_return co_await std::move(task);
}

QCoro::Task<QList<CategoryRevenue>> ReportService::getSaleCategoryBreakdown(DateRange range)
{
    auto task = m_repository->getSaleCategoryRevenue(range);
    co_return co_await std::move(task);
}

QCoro::Task<QList<ProductPerformance>> ReportService::getTopProducts(DateRange range)
{
    auto task = m_repository->getTopProducts(range, 10);
    co_return co_await std::move(task);
}

QCoro::Task<QList<DebtAgingRow>> ReportService::getDebtAging()
{
    auto task = m_repository->getDebtAging();
    co_return co_await std::move(task);
}

QCoro::Task<AgingSummary> ReportService::getAgingSummary()
{
    auto task = m_repository->getDebtAging();
    const QList<DebtAgingRow> rows = co_await std::move(task);
    AgingSummary summary;
    for (const DebtAgingRow &row : rows) {
        summary.total0to30 += row.days0to30;
        summary.total31to60 += row.days31to60;
        summary.total61to90 += row.days61to90;
        summary.totalOver90 += row.daysOver90;
    }
    summary.debtorCount = rows.size();
    co_return summary;
}

QCoro::Task<FullReportData> ReportService::getFullReport(DateRange range)
{
    auto repository = m_repository;
    // All five start before the first is awaited.
    auto summary = repository->getSummary(range);
    auto daily = repository->getDailyRevenue(range);
    auto categories = repository->getCategoryRevenue(range);
    auto top = repository->getTopProducts(range, 10);
    auto aging = repository->getDebtAging();
    std::exception_ptr failure;
    co_await gatherResult(std::move(summary), &failure);
    co_await gatherResult(std::move(daily), &failure);
    co_await gatherResult(std::move(categories), &failure);
    co_await gatherResult(std::move(top), &failure);
    co_await gatherResult(std::move(aging), &failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return FullReportData {};
}

} // namespace korvane
