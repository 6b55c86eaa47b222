#pragma once

#include "domain/models/dashboard_models.h"

#include <QCoro/QCoroTask>

namespace korvane {

// The home dashboard's figures. Every call reads again; nothing is kept.
class IDashboardRepository
{
public:
    virtual ~IDashboardRepository() = default;

    virtual QCoro::Task<DashboardSummary> getTodaySummary() = 0;
    // Never fails: zeros when the orders cannot be read.
    virtual QCoro::Task<DashboardOrderSummary> getOrderSummary() = 0;
    // Never fails: empty when the orders cannot be read.
    virtual QCoro::Task<QList<DashboardRecentOrder>> getRecentOrders(int limit) = 0;
    virtual QCoro::Task<QList<SaleEntity>> getRecentSales(int limit) = 0;
    virtual QCoro::Task<QList<ProductEntity>> getLowStockProducts(int threshold, int limit) = 0;
    virtual QCoro::Task<QList<DashboardCategoryShare>> getCategoryShares() = 0;
    virtual QCoro::Task<QList<DashboardProductPerformance>> getTopProducts(int limit) = 0;
};

} // namespace korvane
