#pragma once

#include "domain/services/dashboard_service.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/sqlite_dashboard_repository.h"
#include "providers/dashboard_notifier.h"
#include "providers/database_providers.h"
#include "providers/provider_helpers.h"

namespace korvane {

// The read-only worker connection of the report figures, rebuilt with the gateway.
inline const Provider<ReportReadConnection> reportReadConnectionProvider {
    "reportReadConnectionProvider",
    [](Ref &ref) {
        return ReportReadConnection::forGateway(*ref.watch(dbGatewayProvider));
    }
};

inline const Provider<IDashboardRepository> dashboardRepositoryProvider {
    "dashboardRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IDashboardRepository> {
        return std::make_shared<SqliteDashboardRepository>(
                ref.watch(reportReadConnectionProvider));
    }
};

inline const Provider<DashboardService> dashboardServiceProvider {
    "dashboardServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DashboardService>(ref.watch(dashboardRepositoryProvider));
    }
};

inline const Provider<DashboardLastValue> dashboardLastValueProvider {
    "dashboardLastValueProvider",
    [](Ref &) {
        return std::make_shared<DashboardLastValue>();
    }
};

// The home dashboard; writers invalidate it after they commit.
inline const Provider<DashboardNotifier> dashboardProvider {
    "dashboardProvider", detail::builtHolder<DashboardNotifier>()
};

} // namespace korvane
