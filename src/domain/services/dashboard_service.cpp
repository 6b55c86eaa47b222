#include "domain/services/dashboard_service.h"

#include "domain/utils/task_gather.h"

#include <exception>

namespace korvane {

DashboardService::DashboardService(std::shared_ptr<IDashboardRepository> repository)
    : m_repository(std::move(repository))
{ }

QCoro::Task<DashboardData> DashboardService::getDashboardData()
{
    // Each call starts its query at once; the awaits below only collect them.
    auto repository = m_repository;
    auto summaryTask = repository->getTodaySummary();
    auto topTask = repository->getTopProducts(5);
    auto categoriesTask = repository->getCategoryShares();
    auto salesTask = repository->getRecentSales(5);
    auto lowStockTask = repository->getLowStockProducts(5, 5);
    auto ordersTask = repository->getOrderSummary();
    auto recentOrdersTask = repository->getRecentOrders(5);

    std::exception_ptr failure;
    const auto summary = co_await gatherResult(std::move(summaryTask), &failure);
    const auto top = co_await gatherResult(std::move(topTask), &failure);
    const auto categories = co_await gatherResult(std::move(categoriesTask), &failure);
    const auto sales = co_await gatherResult(std::move(salesTask), &failure);
    const auto lowStock = co_await gatherResult(std::move(lowStockTask), &failure);
    const auto orders = co_await gatherResult(std::move(ordersTask), &failure);
    const auto recentOrders = co_await gatherResult(std::move(recentOrdersTask), &failure);
    if (failure)
        std::rethrow_exception(failure);

    co_return DashboardData { *summary, *orders, *categories, *top,
                              *sales,   *recentOrders, *lowStock };
}

} // namespace korvane
