#pragma once

#include "domain/repositories/i_dashboard_repository.h"

#include <memory>

namespace korvane {

class ReportReadConnection;

// The home dashboard's figures by SQL over the legacy tables, each operation one job on the
// read-only worker connection. "Today" is the local day of each row's stored time, whatever of
// the three forms it was stored in, and only counted sales and live orders count.
class SqliteDashboardRepository final : public IDashboardRepository
{
public:
    explicit SqliteDashboardRepository(std::shared_ptr<ReportReadConnection> reader);

    QCoro::Task<DashboardSummary> getTodaySummary() override;
    QCoro::Task<DashboardOrderSummary> getOrderSummary() override;
    QCoro::Task<QList<DashboardRecentOrder>> getRecentOrders(int limit) override;
    QCoro::Task<QList<SaleEntity>> getRecentSales(int limit) override;
    QCoro::Task<QList<ProductEntity>> getLowStockProducts(int threshold, int limit) override;
    QCoro::Task<QList<DashboardCategoryShare>> getCategoryShares() override;
    QCoro::Task<QList<DashboardProductPerformance>> getTopProducts(int limit) override;

private:
    std::shared_ptr<ReportReadConnection> m_reader;
};

} // namespace korvane
