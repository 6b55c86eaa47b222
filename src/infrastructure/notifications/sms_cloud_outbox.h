#pragma once

#include "platform/json/json.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class ApiClient;
class Preferences;

// The delivery reports of SMS sent (or not) through the workstation's SIM, kept under
// "sms_cloud_dispatch_outbox_v1" (the newest 1000) and posted oldest first to POST
// /api/v1/notifications/sync-local under the idempotency key "sms-local-" + client_message_id.
// A report leaves the queue once the cloud took it, and also when the cloud refused it for good
// (400, 404, 409, 422), so that one report never holds back all the others. Any other failure
// keeps it first and ends the flush. All instances share the queue and one serial chain.
class SmsCloudOutbox
{
public:
    // Without `prefs` the queue is kept in the process-wide store.
    explicit SmsCloudOutbox(std::shared_ptr<ApiClient> api, Preferences *prefs = nullptr);

    QCoro::Task<> enqueue(Json report) const;
    // The number of reports posted.
    QCoro::Task<int> flush() const;

    // The report of one SMS outcome ("sent" or "failed"), stamped now in UTC.
    static Json report(const QString &recipient,
                       const QString &body,
                       const QString &status,
                       const std::optional<QString> &errorMessage,
                       const QString &clientMessageId);
    // Queues the report and flushes; a line tells when it stays queued.
    QCoro::Task<> reportOutcome(Json report);
    // True when no enqueue or flush of any instance is queued or running.
    static bool isIdle();

private:
    std::shared_ptr<ApiClient> m_api;
    Preferences *m_prefs; // nullptr: the process-wide store
};

} // namespace korvane
