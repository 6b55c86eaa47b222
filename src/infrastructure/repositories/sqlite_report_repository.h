#pragma once

#include "domain/repositories/i_report_repository.h"

#include <memory>

namespace korvane {

class DbGateway;
class ReportReadConnection;

// The report figures over the legacy database. Every call runs its statements one after the
// other on a read-only connection of a worker thread; the repository keeps no state between
// calls.
class SqliteReportRepository final : public IReportRepository
{
public:
    explicit SqliteReportRepository(DbGateway &gateway);
    explicit SqliteReportRepository(std::shared_ptr<ReportReadConnection> reader);

    QCoro::Task<ReportSummary> getSummary(DateRange range) override;
    QCoro::Task<QList<DailyRevenue>> getDailyRevenue(DateRange range) override;
    QCoro::Task<QList<ProductPerformance>> getTopProducts(DateRange range, int limit = 10) override;
    QCoro::Task<QList<CategoryRevenue>> getCategoryRevenue(DateRange range) override;
    QCoro::Task<QList<CategoryRevenue>> getSaleCategoryRevenue(DateRange range) override;
    QCoro::Task<QList<DebtAgingRow>> getDebtAging() override;
    QCoro::Task<std::vector<Json>> getVatBreakdown(QDateTime start, QDateTime end) override;

    // The trimmed text of `value`, or "Bilinmeyen" when it is null or blank.
    static QString safeName(const Json &value);

private:
    std::shared_ptr<ReportReadConnection> m_reader;
};

} // namespace korvane
