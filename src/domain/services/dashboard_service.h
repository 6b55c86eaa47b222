#pragma once

#include "domain/models/dashboard_models.h"
#include "domain/repositories/i_dashboard_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

// Gathers the home dashboard's figures in one value.
class DashboardService
{
public:
    explicit DashboardService(std::shared_ptr<IDashboardRepository> repository);

    // All figures read together; fails with the first failure in the order they were started,
    // the other results being dropped.
    QCoro::Task<DashboardData> getDashboardData();

private:
    std::shared_ptr<IDashboardRepository> m_repository;
};

} // namespace korvane
