/*
 * Keeps SMS delivery reports in a stored list until the cloud takes them. enqueue() and flush()
 * each wrap their work in an action for one process-wide chain, so an addition waits until a
 * running flush has written back its last change. A flush decodes the list once, posts from the
 * front and stores what is left after each report that leaves. reportOutcome() joins the two: it
 * queues one report, then flushes everything that is waiting.
 */
#include "infrastructure/notifications/sms_cloud_outbox.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/notifications/preference_outbox.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSmsCloudOutbox, "korvane.sms_cloud_outbox")

namespace korvane {
namespace {

SerialChain &smsCloudChain()
{
    // Created on first use and shared by every instance, which is why the static isIdle() can
    // answer without one.
    static SerialChain chain;
    return chain;
}

// Without a store of its own the queue lives in whichever process-wide store is installed when
// the action runs: a queued action may outlive the store that was installed when it was queued.
PreferenceOutbox smsCloudQueue(Preferences *prefs)
{
    return PreferenceOutbox(prefs ? *prefs : Preferences::instance(),
                            QStringLiteral("sms_cloud_dispatch_outbox_v1"),
                            "client_message_id",
                            1000);
}

// Must run as an action of the chain. It keeps a decoded copy of the queue across each send and
// then writes that copy back, so a report added to the store meanwhile would be overwritten.
QCoro::Task<int> smsCloudFlushNow(std::shared_ptr<ApiClient> api, Preferences *prefs)
{
    // The queue is looked up again after every wait, when another store may be installed.
    PreferenceOutbox::Pending reports = smsCloudQueue(prefs).loadPending();
    int count = 0;
    while (!reports.isEmpty()) {
        // Stays empty when the failure is no ApiException. An empty optional equals none of the
        // codes below, so such a failure ends the flush.
        std::optional<int> refused;
        QString failure;
        try {
            // The key comes from the report's own id, so a report posted again after a stop
            // between the post and the save carries the same key.
            co_await api->send(QStringLiteral("POST"),
                               QStringLiteral("/api/v1/notifications/sync-local"),
                               reports.first(),
                               QStringLiteral("sms-local-")
                                       + smsCloudQueue(prefs).idOf(reports.first()));
            ++count;
            reports.removeFirst();
            smsCloudQueue(prefs).save(reports);
            continue;
        } catch (const ApiException &error) {
            refused = error.status();
            failure = error.toString();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // With reports A, B and C, where A is taken, B is refused with 422 and C fails with 503,
        // the flush returns 1 and C alone stays stored.
        if (refused == 400 || refused == 404 || refused == 409 || refused == 422) {
            qCWarning(lcSmsCloudOutbox).noquote()
                    << QStringLiteral("SMS teslim raporu kalıcı olarak işlenemez (%1); kuyruktan "
                                      "kaldırıldı: %2")
                               .arg(*refused)
                               .arg(failure);
            reports.removeFirst();
            smsCloudQueue(prefs).save(reports);
            continue;
        }
        break;
    }
    co_return count;
}

} // namespace

SmsCloudOutbox::SmsCloudOutbox(std::shared_ptr<ApiClient> api, Preferences *prefs)
    : m_api(std::move(api))
    , m_prefs(prefs)
{ }

QCoro::Task<> SmsCloudOutbox::enqueue(Json report) const
{
    // The action may start after this instance is gone, so it captures copies of the members and
    // not `this`.
    Preferences *prefs = m_prefs;
    std::function<QCoro::Task<bool>()> action = [prefs, report]() -> QCoro::Task<bool> {
        smsCloudQueue(prefs).enqueue(report);
        co_return true;
    };
    // A QCoro task starts at once, so the place in the chain is taken by this call and not by the
    // wait below.
    auto running = smsCloudChain().run<bool>(std::move(action));
    co_await std::move(running);
}

QCoro::Task<int> SmsCloudOutbox::flush() const
{
    std::shared_ptr<ApiClient> api = m_api;
    Preferences *prefs = m_prefs;
    std::function<QCoro::Task<int>()> action = [api, prefs] {
        return smsCloudFlushNow(api, prefs);
    };
    auto running = smsCloudChain().run<int>(std::move(action));
    co_return co_await std::move(running);
}

bool SmsCloudOutbox::isIdle()
{
    return smsCloudChain().isIdle();
}

Json SmsCloudOutbox::report(const QString &recipient,
                            const QString &body,
                            const QString &status,
                            const std::optional<QString> &errorMessage,
                            const QString &clientMessageId)
{
    Json report = Json::object();
    report["recipient"] = recipient;
    report["body"] = body;
    report["status"] = status;
    report["error_message"] = errorMessage ? Json(*errorMessage) : Json();
    report["channel"] = "sms";
    report["client_message_id"] = clientMessageId;
    report["created_at"] = json::toIso8601(Clock::instance().nowUtc());
    return report;
}

QCoro::Task<> SmsCloudOutbox::reportOutcome(Json report)
{
    // The outbox may go before the report is through; a copy of it carries on.
    const SmsCloudOutbox outbox = *this;
    // Read before the report is moved away, since the log line needs it at the end.
    const QString id = json::text(report, "client_message_id");
    co_await outbox.enqueue(std::move(report));
    if (co_await outbox.flush() == 0)
        qCInfo(lcSmsCloudOutbox).noquote()
                << QStringLiteral("SMS teslim raporu çevrimdışı kuyruğa alındı: ") + id;
}

} // namespace korvane
