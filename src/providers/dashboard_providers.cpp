#include "providers/dashboard_providers.h"

#include "infrastructure/repositories/sqlite_dashboard_repository.h"

namespace korvane {

const Provider<ReportReadConnection> reportReadConnectionProvider {
    "reportReadConnectionProvider",
    [](Ref &ref) {
        return ReportReadConnection::forGateway(*ref.watch(dbGatewayProvider));
    }
};

const Provider<IDashboardRepository> dashboardRepositoryProvider {
    "dashboardRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IDashboardRepository> {
        return std::make_shared<SqliteDashboardRepository>(
                ref.watch(reportReadConnectionProvider));
    }
};

const Provider<DashboardService> dashboardServiceProvider {
    "dashboardServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DashboardService>(ref.watch(dashboardRepositoryProvider));
    }
};

const Provider<DashboardLastValue> dashboardLastValueProvider {
    "dashboardLastValueProvider",
    [](Ref &) {
        return std::make_shared<DashboardLastValue>();
    }
};

const Provider<DashboardNotifier> dashboardProvider {
    "dashboardProvider", detail::builtHolder<DashboardNotifier>()
};

} // namespace korvane
