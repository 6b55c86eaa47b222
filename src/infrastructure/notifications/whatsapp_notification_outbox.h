#pragma once

#include "domain/notifications/notification_services.h"
#include "platform/async/timer_source.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace korvane {

class ApiClient;
class Preferences;

// The offline queue of WhatsApp events for the cloud service, which sends them from the shop's
// linked account. Events are kept under "whatsapp_notification_outbox_v1" (the newest 500) and
// posted oldest first to POST /api/v1/whatsapp/events under the idempotency key "wa-event-" +
// client_event_id. An event leaves the queue when the cloud accepted it or refused it for good
// (400, 404, 409, 422); any other failure keeps it first and ends the flush. All instances share
// the queue and one process-wide serial chain: no flush, enqueue, purge or direct send overlaps
// another, so two instances never post one event at the same time.
class WhatsappNotificationOutbox final : public IWhatsappNotificationOutbox
{
public:
    explicit WhatsappNotificationOutbox(std::shared_ptr<ApiClient> api,
                                        Preferences *prefs = nullptr,
                                        TimerSource *timers = nullptr);
    ~WhatsappNotificationOutbox() override;

    // Appends the event; a queued one with the same client_event_id gives way to it.
    QCoro::Task<> enqueue(Json event) override;
    // The number of events the cloud reported queued or duplicate (skipped ones are not counted).
    QCoro::Task<int> flush() override;
    // True only when the answer is a JSON object whose "queued", "duplicate" or "skipped" is
    // true; every other answer and every failure gives false. Never throws, never queues.
    QCoro::Task<bool> sendSingleDirectly(Json event) override;
    // The same post with what the cloud did: queued, duplicate, skipped (with the cloud's
    // "reason" or "error" when it gives one) or failed (with the failure's text).
    QCoro::Task<WhatsappDirectSendOutcome> sendDirectlyWithOutcome(Json event) override;
    // Drops every queued balance reminder ("balance_reminder", "bulk_debt_reminder").
    QCoro::Task<> purgeDebtReminders() override;

    // A flush every 15 seconds until stopped (a running timer is replaced).
    void startPeriodicFlush();
    void stopPeriodicFlush();

    static bool isAccepted(const Json &answer);
    // True when no action of any instance is queued or running.
    static bool isIdle();
    static constexpr int kPeriodMs = 15000;

    // What a running action needs, kept alive by the action itself so an outbox disposed
    // meanwhile does not cut it short.
    struct State
    {
        std::shared_ptr<ApiClient> api;
        Preferences *prefs; // nullptr: the process-wide store
        std::optional<QDateTime> lastFailureLogged;
    };

private:
    void armPeriodicFlush();

    std::shared_ptr<State> m_state;
    TimerSource &m_timers;
    std::unique_ptr<TimerSource::Handle> m_timer;
};

} // namespace korvane
