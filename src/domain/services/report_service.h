#pragma once

#include "domain/models/report_models.h"
#include "domain/repositories/i_report_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

// The totals of the receivables aging list.
struct AgingSummary
{
    double total0to30 = 0.0;
    double total31to60 = 0.0;
    double total61to90 = 0.0;
    double totalOver90 = 0.0;
    qint64 debtorCount = 0;

    bool operator==(const AgingSummary &) const = default;
};

// Marks that every figure of a full report has been read.
struct FullReportData
{
    bool operator==(const FullReportData &) const = default;
};

// The reports screen's way to the report figures.
class ReportService
{
public:
    explicit ReportService(std::shared_ptr<IReportRepository> repository);

    QCoro::Task<ReportSummary> getSummary(DateRange range);
    QCoro::Task<QList<DailyRevenue>> getRevenueChart(DateRange range);
    QCoro::Task<QList<CategoryRevenue>> getCategoryBreakdown(DateRange range);
    // The period's sales alone by category, as the X and Z reports print them.
    QCoro::Task<QList<CategoryRevenue>> getSaleCategoryBreakdown(DateRange range);
    // The ten best.
    QCoro::Task<QList<ProductPerformance>> getTopProducts(DateRange range);
    QCoro::Task<QList<DebtAgingRow>> getDebtAging();
    QCoro::Task<AgingSummary> getAgingSummary();
    // The five figures of `range` read together; fails with the first failure.
    QCoro::Task<FullReportData> getFullReport(DateRange range);

    const std::shared_ptr<IReportRepository> &repository() const { return m_repository; }

private:
    std::shared_ptr<IReportRepository> m_repository;
};

} // namespace korvane
