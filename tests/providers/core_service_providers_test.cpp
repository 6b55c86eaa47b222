/*
 * Checks that reading the bridge provider links the process-wide telemetry service to the metrics
 * table for as long as the container lives. Events go in through the singleton, the event loop is
 * run, and the stored rows are counted.
 */
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "providers/app/core_service_providers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Counts one metric name only, so rows of other metrics do not disturb the result.
qint64 storedMetrics()
{
    return DbGatewayImpl(DatabaseManager::instance().database())
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM client_telemetry_logs WHERE "
                                     "metric_name = 'operational_event'"))
            .at(0)["n"]
            .get<qint64>();
}

TEST(TelemetryBridge, OneBridgeTurnsWarningsIntoMetricsAndUploadsEveryMinute)
{
    test::TempDir dir;
    // Set before the container exists, so that the bridge writes to the temporary database.
    DatabaseManager::instance().setDatabasesPathOverride(dir.path());
    {
        Container container({ apiClientProvider.overrideWithValue(
                std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))) });
        const auto bridge = container.read(telemetryBridgeProvider);
        EXPECT_EQ(container.read(telemetryBridgeProvider), bridge) << "read twice, one bridge";
        EXPECT_TRUE(bridge->isUploading());
        EXPECT_EQ(bridge->uploadIntervalMs(), 60000);

        TelemetryService::instance().logEvent(QStringLiteral("bridge_test_info"));
        // Delivery goes through the event loop; without this a count of 0 would prove nothing.
        test::processEvents();
        EXPECT_EQ(storedMetrics(), 0) << "info is not a metric";
        TelemetryService::instance().logStructured(QStringLiteral("bridge_test_warning"),
                                                   LogLevel::warning);
        test::processEvents();
        EXPECT_EQ(storedMetrics(), 1);
    }
    // The container is gone, but the singleton lives on; a sink still attached would raise the
    // count to 2.
    TelemetryService::instance().logStructured(QStringLiteral("bridge_test_after"),
                                               LogLevel::warning);
    test::processEvents();
    EXPECT_EQ(storedMetrics(), 1) << "the sink went with the bridge";
    DatabaseManager::instance().setDatabasesPathOverride(QString());
}

} // namespace
} // namespace korvane
