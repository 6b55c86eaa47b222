#pragma once

#include "domain/models/report_models.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <vector>

namespace korvane {

// The figures of the reports screen. Each call scans its tables, so it answers asynchronously.
class IReportRepository
{
public:
    virtual ~IReportRepository() = default;

    virtual QCoro::Task<ReportSummary> getSummary(DateRange range) = 0;
    // Oldest day first; days without a row are absent.
    virtual QCoro::Task<QList<DailyRevenue>> getDailyRevenue(DateRange range) = 0;
    // Highest revenue first.
    virtual QCoro::Task<QList<ProductPerformance>> getTopProducts(DateRange range, int limit = 10)
            = 0;
    // Highest revenue first; the lines of the period's sales and of the orders taken in it.
    virtual QCoro::Task<QList<CategoryRevenue>> getCategoryRevenue(DateRange range) = 0;
    // The same over the period's sales alone, as the till's X and Z reports print them.
    virtual QCoro::Task<QList<CategoryRevenue>> getSaleCategoryRevenue(DateRange range) = 0;
    // Every debtor, whatever the period.
    virtual QCoro::Task<QList<DebtAgingRow>> getDebtAging() = 0;
    // Rows of `vat_rate`, `taxable_amount`, `vat_amount` and `lines_at_current_rate` (the lines
    // that did not keep their rate as sold, taken at their product's rate of today), one per
    // VAT rate.
    virtual QCoro::Task<std::vector<Json>> getVatBreakdown(QDateTime start, QDateTime end) = 0;
};

} // namespace korvane
