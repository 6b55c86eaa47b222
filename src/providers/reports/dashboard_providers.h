#pragma once

#include "domain/services/dashboard_service.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "providers/app/database_providers.h"
#include "providers/app/provider_helpers.h"
#include "providers/reports/dashboard_notifier.h"

namespace korvane {

// The read-only worker connection of the report figures, rebuilt with the gateway.
extern const Provider<ReportReadConnection> reportReadConnectionProvider;

extern const Provider<IDashboardRepository> dashboardRepositoryProvider;

extern const Provider<DashboardService> dashboardServiceProvider;

extern const Provider<DashboardLastValue> dashboardLastValueProvider;

// The home dashboard; writers invalidate it after they commit.
extern const Provider<DashboardNotifier> dashboardProvider;

} // namespace korvane
