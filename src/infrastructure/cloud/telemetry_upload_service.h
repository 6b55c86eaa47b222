#pragma once

#include "platform/json/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

class ApiClient;
class DbGateway;

// Keeps operational metrics in `client_telemetry_logs` of the legacy database and ships them to
// the cloud service in batches. Anything may record a metric at any moment, also from inside a
// database transaction, without waiting for the network; the table keeps the newest 5000 rows so
// a workstation that stays offline does not grow it without bound, and a batch leaves the table
// only once the server has taken it.
class TelemetryUploadService
{
public:
    static constexpr int kMaxStoredMetrics = 5000;
    static constexpr int kUploadBatchSize = 100;
    static inline const QString kUploadPath = QStringLiteral("/api/v1/telemetry/upload");
    // The name under which the cut-off maintenance lock refuses a metric.
    static inline const QString kRecordOperation
            = QStringLiteral("TelemetryUploadService.recordMetric");
    // What the telemetry log's warnings and errors are recorded as.
    static inline const QString kOperationalEventMetric = QStringLiteral("operational_event");

    TelemetryUploadService(std::shared_ptr<DbGateway> gateway, std::shared_ptr<ApiClient> api);

    // Stores one metric (`fields` as its metadata JSON). Inside an open gateway transaction the
    // write waits until the transaction has ended, committed or not, so it never joins it and a
    // rollback does not take it along. Never throws: a metric the database refuses (closed, the
    // cut-off lock, an error) is dropped with a console line.
    void recordMetric(const QString &name, const Json &fields = Json::object(), double value = 1.0);

    // Stores one metric that reports a write of the innermost open transaction, kept exactly when
    // that write is. A transaction of this service's file is joined under a savepoint of the
    // metric's own, so the metric lands in the same commit and goes with it on a rollback; for a
    // transaction of another file (Core Next) it is written once that transaction has committed
    // and never after its rollback, nor after the rollback of a nested body that recorded it. A
    // metric the database refuses is dropped alone, as above. With no transaction open, at once.
    void recordMetricOfTransaction(const QString &name,
                                   const Json &fields = Json::object(),
                                   double value = 1.0);

    // Sends the oldest 100 metrics and deletes them once the server answered 200. Never fails;
    // what was not accepted stays for a later call. The task holds its own references, so it may
    // outlive the service.
    QCoro::Task<void> uploadMetricsBatch();

    // Makes every telemetry log entry of level warning or worse a "operational_event" metric
    // (its JSON as the fields, value 1), replacing any sink installed before; the start-up
    // installs it. The sink holds the service weakly.
    static void installWarningSink(const std::shared_ptr<TelemetryUploadService> &service);
    static void removeWarningSink();

private:
    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<ApiClient> m_api;
};

} // namespace korvane
