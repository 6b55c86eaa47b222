/*
 * Serves the remote configuration, takes in telemetry and WhatsApp events, and exports
 * synchronised records as CSV. Apart from the configuration, which comes straight from the test
 * control, the answers are tied to the caller's company. Telemetry and the export go through the
 * shared database, while the WhatsApp event ids seen so far live only in memory and are forgotten
 * when the process ends. Bad input leaves a method as an ApiError before anything is stored.
 */
#include "operations_api.h"

#include "api_error.h"
#include "cloud_database.h"
#include "test_control.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace korvane::cloud_double {

OperationsApi::OperationsApi(CloudDatabase &database, TestControl &control)
    : m_database(database)
    , m_control(control)
{ }

HttpResponse OperationsApi::remoteConfig(const RequestContext &)
{
    return HttpResponse::json(200, m_control.remoteConfig());
}

HttpResponse OperationsApi::whatsappEvent(const RequestContext &context)
{
    const Json &body = context.body;
    for (const char *key : { "client_event_id", "event_key", "recipient" }) {
        // value() yields null for an absent key, so the direct access after it runs only when the
        // key is there and holds a string.
        if (!body.value(key, Json()).is_string() || body[key].get<std::string>().empty())
            throw ApiError(400, "VALIDATION_ERROR",
                           QStringLiteral("'%1' zorunludur.").arg(QLatin1String(key)));
    }
    // The company is part of the key, so two companies may use the same client event id without
    // one being taken for a duplicate of the other.
    const QString key = context.caller().companyId + QLatin1Char('/')
            + QString::fromStdString(body["client_event_id"].get<std::string>());
    if (m_whatsappEvents.contains(key))
        return HttpResponse::json(200, Json { { "duplicate", true } });
    m_whatsappEvents.insert(key);
    return HttpResponse::json(200, Json { { "queued", true } });
}

// Validates the batch, then writes it in one transaction. An empty list is accepted and answers
// with stored 0; 100 metrics pass and 101 are refused.
HttpResponse OperationsApi::uploadTelemetry(const RequestContext &context)
{
    const Session &caller = context.caller();
    const Json &body = context.body;
    if (!body.contains("metrics") || !body["metrics"].is_array())
        throw ApiError(400, "VALIDATION_ERROR", "'metrics' bir liste olmalıdır.");
    const Json &metrics = body["metrics"];
    if (metrics.size() > MaxMetrics)
        throw ApiError(
                400,
                "TOO_MANY_METRICS",
                QStringLiteral("Bir istekte en fazla %1 ölçüm gönderilebilir.").arg(MaxMetrics));
    // Check the whole batch first: a batch is stored entirely or not at all.
    for (const Json &metric : metrics) {
        // The order of the tests matters: the name is read only once it is known to be a string.
        // Timestamp and metadata may be absent or null, but not of another type.
        const bool valid = metric.is_object() && metric.value("metric_name", Json()).is_string()
                && !metric["metric_name"].get<std::string>().empty()
                && metric.value("metric_value", Json()).is_number()
                && (metric.value("timestamp", Json()).is_string()
                    || metric.value("timestamp", Json()).is_null())
                && (metric.value("metadata", Json()).is_string()
                    || metric.value("metadata", Json()).is_null());
        if (!valid)
            throw ApiError(400,
                           "INVALID_METRIC",
                           "Her ölçümde metin 'metric_name', sayı 'metric_value', metin "
                           "'timestamp' ve metin 'metadata' olmalıdır.");
    }
    // If an insert throws, the transaction is destroyed without commit and rolls back, so a batch
    // that fails halfway leaves no rows.
    SQLite::Transaction transaction(m_database.db());
    SQLite::Statement insert(m_database.db(),
                             "INSERT INTO telemetry (company_id, user_id, metric_name, "
                             "metric_value, timestamp, metadata, received_at) "
                             "VALUES (?,?,?,?,?,?,?)");
    // Taken once, so all rows of a batch carry the same time of receipt.
    const std::string receivedAt = CloudDatabase::nowText().toStdString();
    for (const Json &metric : metrics) {
        // A statement that has run must be reset before it takes new values. Reset keeps the old
        // bindings, which is why all seven are set again for each metric.
        insert.reset();
        insert.bind(1, caller.companyId.toStdString());
        insert.bind(2, caller.userId.toStdString());
        insert.bind(3, metric["metric_name"].get<std::string>());
        insert.bind(4, metric["metric_value"].get<double>());
        // Binding an index without a value stores NULL; skipping it instead would repeat the
        // previous metric's text.
        for (const auto &[index, key] :
             { std::pair { 5, "timestamp" }, std::pair { 6, "metadata" } }) {
            if (metric.value(key, Json()).is_string())
                insert.bind(index, metric[key].get<std::string>());
            else
                insert.bind(index);
        }
        insert.bind(7, receivedAt);
        insert.exec();
    }
    transaction.commit();
    return HttpResponse::json(200, Json { { "stored", metrics.size() } });
}

HttpResponse OperationsApi::analyticsExport(const RequestContext &context)
{
    const Session &caller = context.caller();
    const QString type = context.request.query.queryItemValue(QStringLiteral("type"),
                                                              QUrl::FullyDecoded);
    // A missing or unknown type ends as nullptr and is answered with 400.
    const char *entity = type == QLatin1String("sales")          ? "sale"
            : type == QLatin1String("products")                 ? "product"
            : type == QLatin1String("debtors")                  ? "customer"
                                                                 : nullptr;
    if (!entity)
        throw ApiError(400, "VALIDATION_ERROR", "Bilinmeyen rapor türü.");
    // The inner query keeps only the highest revision of each record: a product changed at
    // revisions 3, 8 and 12 gives one line with the payload of 12. The order by id makes the
    // output repeatable.
    SQLite::Statement rows(m_database.db(),
                           "SELECT entity_id, payload FROM sync_changes c "
                           "WHERE company_id = ? AND entity_type = ? AND revision = "
                           "(SELECT MAX(revision) FROM sync_changes l WHERE l.company_id = c.company_id "
                           "AND l.entity_type = c.entity_type AND l.entity_id = c.entity_id) "
                           "ORDER BY entity_id");
    rows.bind(1, caller.companyId.toStdString());
    rows.bind(2, entity);
    QByteArray csv = "id,payload\r\n";
    // Appended piece by piece: GCC's optimiser takes a string-builder chain here for a read of
    // uninitialised memory and fails the release build.
    const auto appendQuoted = [&csv](QByteArray field) {
        // Quotes inside a field are doubled, as CSV requires: {"a":1} becomes "{""a"":1}". JSON
        // payloads are full of quotes and commas, so every field is wrapped.
        csv.append('"').append(field.replace('"', "\"\"")).append('"');
    };
    while (rows.executeStep()) {
        // The column text belongs to SQLite and lasts only until the next step, so it is copied
        // into a QByteArray.
        appendQuoted(QByteArray(rows.getColumn(0).getText()));
        csv.append(',');
        appendQuoted(QByteArray(rows.getColumn(1).getText()));
        csv.append("\r\n");
    }
    HttpResponse response;
    response.status = 200;
    response.body = csv;
    response.setHeader("Content-Type", "text/csv; charset=utf-8");
    return response;
}

} // namespace korvane::cloud_double
