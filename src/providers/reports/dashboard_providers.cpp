#include "providers/reports/dashboard_providers.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_report_rows.h"
#include "infrastructure/repositories/sqlite_dashboard_repository.h"
#include "providers/customers/ledger_providers.h"

#include <SQLiteCpp/Database.h>

namespace korvane {

const Provider<ReportReadConnection> reportReadConnectionProvider {
    "reportReadConnectionProvider",
    [](Ref &ref) {
        // After a switch the figures read the Core Next file's rows with the legacy ones.
        ReportReadConnection::Preparation prepare;
        if (const auto coreNext = coreNextLedgerDatabase(ref)) {
            const QString path = QString::fromStdString(coreNext->targetDb().getFilename());
            if (!path.isEmpty())
                prepare = [path](SQLite::Database &db) {
                    core_next::readCoreNextRowsAsLegacy(db, path);
                };
        }
        return ReportReadConnection::forGateway(*ref.watch(dbGatewayProvider), std::move(prepare));
    }
};

const Provider<IDashboardRepository> dashboardRepositoryProvider {
    "dashboardRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IDashboardRepository> {
        return std::make_shared<SqliteDashboardRepository>(ref.watch(reportReadConnectionProvider));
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

const Provider<DashboardNotifier> dashboardProvider { "dashboardProvider",
                                                      detail::builtHolder<DashboardNotifier>() };

} // namespace korvane
