#include "infrastructure/cloud/telemetry_upload_service.h"

#include "domain/events/transaction_event_scope.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/network/api_client.h"
#include "platform/clock/clock.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QStringList>

namespace korvane {
namespace {

const QString kTelemetryTable = QStringLiteral("client_telemetry_logs");

// The store's own console lines stay out of the telemetry log: a warning there would come back
// through the warning sink as one more metric to store.
void console(const QString &line)
{
    qCInfo(lcTelemetry).noquote() << line;
}

QString currentError()
{
    return ErrorInfo::from(std::current_exception()).describe();
}

// Largest id less smallest id plus one, each found from the end of the id order.
qint64 telemetryIdSpan(DbGateway &gateway)
{
    const Json span
            = gateway.rawQuery(QStringLiteral("SELECT (SELECT MAX(id) FROM client_telemetry_logs)"
                                              " - (SELECT MIN(id) FROM client_telemetry_logs)"
                                              " + 1 AS span"))
                      .at(0)["span"];
    return span.is_number_integer() ? span.get<qint64>() : 0;
}

// The stored row of a metric, stamped when it is recorded.
Json metricRow(const QString &name, const Json &fields, double value)
{
    Json row = Json::object();
    row["metric_name"] = name;
    row["metric_value"] = value;
    row["timestamp"] = json::nowIso8601();
    row["metadata"] = json::dump(fields);
    return row;
}

void writeMetric(DbGateway &gateway, const Json &row)
{
    const QString name = json::text(row, "metric_name");
    const double value = row["metric_value"].get<double>();
    try {
        if (gateway.isClosed())
            return;
        assertCutoffMaintenanceWritePermitted(TelemetryUploadService::kRecordOperation);
        // One commit for the row and the trim.
        gateway.transaction([&] {
            gateway.insert(kTelemetryTable, row);
            // The ids are distinct integers, so a table whose ids span no more than the limit
            // holds no more rows than it; only a wider one is counted, which reads every page.
            if (telemetryIdSpan(gateway) <= TelemetryUploadService::kMaxStoredMetrics)
                return;
            const qint64 stored = gateway.rawQuery(QStringLiteral("SELECT COUNT(*) as cnt FROM "
                                                                  "client_telemetry_logs"))
                                          .at(0)["cnt"]
                                          .get<qint64>();
            if (stored > TelemetryUploadService::kMaxStoredMetrics) {
                gateway.rawDelete(QStringLiteral("DELETE FROM client_telemetry_logs WHERE id IN "
                                                 "(SELECT id FROM client_telemetry_logs "
                                                 "ORDER BY id ASC LIMIT ?)"),
                                  { stored - TelemetryUploadService::kMaxStoredMetrics });
            }
        });
        console(QStringLiteral("[TelemetryUpload] Recorded local metric: ") + name
                + QStringLiteral(" = ") + QString::fromStdString(json::dartNumber(value)));
    } catch (...) {
        console(QStringLiteral("[TelemetryUpload] Failed to record local metric: ")
                + currentError());
    }
}

Json uploadBody(const Rows &rows)
{
    Json metrics = Json::array();
    for (const Json &row : rows) {
        Json metric = Json::object();
        metric["metric_name"] = row["metric_name"];
        metric["metric_value"] = row["metric_value"];
        metric["timestamp"] = row["timestamp"];
        // Sent as the stored JSON text, not decoded.
        metric["metadata"] = row["metadata"];
        metrics.push_back(std::move(metric));
    }
    Json body = Json::object();
    body["metrics"] = std::move(metrics);
    return body;
}

QCoro::Task<void> uploadBatch(std::shared_ptr<DbGateway> gateway, std::shared_ptr<ApiClient> api)
{
    try {
        if (gateway->isClosed() || !isCutoffMaintenanceWritePermitted())
            co_return;
        QueryOptions oldestFirst;
        oldestFirst.orderBy = QStringLiteral("id ASC");
        oldestFirst.limit = TelemetryUploadService::kUploadBatchSize;
        const Rows rows = gateway->query(kTelemetryTable, oldestFirst);
        if (rows.empty())
            co_return;

        QString path = TelemetryUploadService::kUploadPath;
        Json body = uploadBody(rows);
        std::optional<QString> newKey;
        QCoro::Task<ApiResponse> sending = api->post(std::move(path), std::move(body), newKey);
        const ApiResponse response = co_await sending;
        if (response.statusCode() != 200) {
            console(QStringLiteral("[TelemetryUpload] Failed to upload batch: ")
                    + QString::number(response.statusCode()));
            co_return;
        }
        // Only what was sent: a metric recorded meanwhile waits for the next batch.
        SqlArgs ids;
        for (const Json &row : rows)
            ids.push_back(row["id"]);
        const QString marks
                = QStringList(qsizetype(ids.size()), QStringLiteral("?")).join(QLatin1Char(','));
        gateway->delete_(kTelemetryTable, QStringLiteral("id IN (%1)").arg(marks), ids);
        console(QStringLiteral("[TelemetryUpload] Batch-uploaded %1 metrics to SaaS platform.")
                        .arg(rows.size()));
    } catch (...) {
        console(QStringLiteral("[TelemetryUpload] Error uploading telemetry batch: ")
                + currentError());
    }
}

} // namespace

TelemetryUploadService::TelemetryUploadService(std::shared_ptr<DbGateway> gateway,
                                               std::shared_ptr<ApiClient> api)
    : m_gateway(std::move(gateway))
    , m_api(std::move(api))
{ }

void TelemetryUploadService::recordMetric(const QString &name, const Json &fields, double value)
{
    // At once when no transaction is open; otherwise right after the outermost one ends.
    m_gateway->runOutsideTransaction([gateway = m_gateway, row = metricRow(name, fields, value)] {
        writeMetric(*gateway, row);
    });
}

void TelemetryUploadService::recordMetricOfTransaction(const QString &name,
                                                       const Json &fields,
                                                       double value)
{
    Json row = metricRow(name, fields, value);
    TransactionEventScope *open = TransactionEventScope::current();
    if (!open || m_gateway->runsInnermostTransaction()) {
        // Joined: its own commit after the transaction's would cost a second flush to disk for
        // every audited write, and would keep a metric of a write that was rolled back.
        writeMetric(*m_gateway, row);
        return;
    }
    // Another file's transaction, which this file cannot join: the metric waits for its commit,
    // then for the end of any transaction of this file still open around it.
    open->afterCommit([gateway = m_gateway, row = std::move(row)] {
        gateway->runOutsideTransaction([gateway, row] { writeMetric(*gateway, row); });
    });
}

QCoro::Task<void> TelemetryUploadService::uploadMetricsBatch()
{
    return uploadBatch(m_gateway, m_api);
}

void TelemetryUploadService::installWarningSink(
        const std::shared_ptr<TelemetryUploadService> &service)
{
    std::weak_ptr<TelemetryUploadService> weak = service;
    TelemetryService::instance().setWarningSink([weak](const TelemetryEvent &entry) {
        if (const std::shared_ptr<TelemetryUploadService> store = weak.lock())
            store->recordMetric(kOperationalEventMetric, entry.toJson(), 1.0);
    });
}

void TelemetryUploadService::removeWarningSink()
{
    TelemetryService::instance().setWarningSink({});
}

} // namespace korvane
