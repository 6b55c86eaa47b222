/*
 * Keeps WhatsApp events in a stored queue and posts them to the cloud, oldest first, until the
 * queue is empty or an event has to wait. Adding, flushing, direct sending and purging are each
 * wrapped as an action and passed to one chain shared by the whole process. That matters because a
 * flush works on a list it loaded once and saves the rest of it back, so it relies on no other
 * action changing the queue in between. Actions hold the shared state instead of the outbox, so
 * they can finish after it is gone.
 */
#include "infrastructure/notifications/whatsapp_notification_outbox.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/notifications/preference_outbox.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWhatsappOutbox, "korvane.whatsapp_outbox")

namespace korvane {
namespace {

const QString kWhatsappEventsPath = QStringLiteral("/api/v1/whatsapp/events");

// One chain for the process, not one per outbox, because outboxes on the same store also share the
// same queue.
SerialChain &whatsappChain()
{
    static SerialChain chain;
    return chain;
}

// Without a store of its own the queue lives in whichever process-wide store is installed when
// the action runs: a queued action may outlive the store that was installed when it was queued.
PreferenceOutbox whatsappQueue(Preferences *prefs)
{
    return PreferenceOutbox(prefs ? *prefs : Preferences::instance(),
                            QStringLiteral("whatsapp_notification_outbox_v1"),
                            "client_event_id",
                            500);
}

QCoro::Task<ApiResponse> whatsappPost(std::shared_ptr<ApiClient> api, Json event)
{
    // Built from the event's own id, so each repeated post of an event carries the same key.
    const QString key = QStringLiteral("wa-event-") + whatsappQueue(nullptr).idOf(event);
    co_return co_await api->send(QStringLiteral("POST"), kWhatsappEventsPath, event, key);
}

bool whatsappFlag(const Json &answer, const char *key)
{
    const auto it = answer.find(key);
    // Only a real boolean true counts; a missing key, the number 1 or the text "true" reads as
    // false.
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

bool whatsappRefusedForGood(const std::optional<int> &status)
{
    // With these answers a repeat would not help, so the event is given up. Other codes, such as
    // 401, 429 or 500, keep it queued, and so does a failure without a status, since an empty
    // optional equals none of the numbers.
    return status == 400 || status == 404 || status == 409 || status == 422;
}

// The cloud's own words on why it did not send: its "reason", else its "error".
QString whatsappReason(const std::optional<Json> &body)
{
    if (!body || !body->is_object())
        return QString();
    const QString reason = json::text(*body, "reason");
    return reason.isEmpty() ? json::text(*body, "error") : reason;
}

// The failure a 2xx answer that did not take the event stands for.
ApiException whatsappNotTaken(const ApiResponse &answer, const std::optional<Json> &body)
{
    QString message = QStringLiteral("WhatsApp bildirimi kuyruğa alınmadı");
    const QString why = whatsappReason(body);
    if (!why.isEmpty())
        message += QStringLiteral(": ") + why;
    return ApiException(message, answer.statusCode(), answer.body());
}

// Flags are tested in order, so an answer with both "queued" and "duplicate" is reported as
// queued. A body that is not readable JSON ends as failed with an empty reason.
WhatsappDirectSendOutcome whatsappOutcomeOf(const ApiResponse &answer)
{
    using Status = WhatsappDirectSendOutcome::Status;
    const std::optional<Json> body = json::parse(answer.body().toUtf8());
    if (body && body->is_object()) {
        if (whatsappFlag(*body, "queued"))
            return { Status::queued, QString() };
        if (whatsappFlag(*body, "duplicate"))
            return { Status::duplicate, QString() };
        if (whatsappFlag(*body, "skipped"))
            return { Status::skipped, whatsappReason(body) };
    }
    return { Status::failed, whatsappReason(body) };
}

// Works on the head of the list until it is empty. An accepted event and one refused for good are
// removed and the loop goes on; any other failure keeps the event and ends the flush.
QCoro::Task<int> whatsappFlushNow(std::shared_ptr<WhatsappNotificationOutbox::State> state)
{
    // The queue is looked up again after every wait, when another store may be installed.
    PreferenceOutbox::Pending events = whatsappQueue(state->prefs).loadPending();
    int count = 0;
    while (!events.isEmpty()) {
        std::optional<ApiException> failure;
        QString otherFailure;
        try {
            const ApiResponse answer = co_await whatsappPost(state->api, events.first());
            const std::optional<Json> body = json::parse(answer.body().toUtf8());
            if (body && WhatsappNotificationOutbox::isAccepted(*body)) {
                // Skipped events leave the queue but are not counted: answers of queued, skipped
                // and duplicate empty a queue of three and give 2.
                if (whatsappFlag(*body, "queued") || whatsappFlag(*body, "duplicate"))
                    ++count;
                events.removeFirst();
                // Saved after each event, not once at the end, so a flush cut short does not post
                // the finished ones again.
                whatsappQueue(state->prefs).save(events);
                continue;
            }
            // Carries the answer's own status, so a 200 that took nothing is not among the refused
            // codes and the event stays queued.
            failure = whatsappNotTaken(answer, body);
        } catch (const ApiException &error) {
            failure = error;
        } catch (const std::exception &error) {
            // Kept apart from `failure` because it has no status, so such an error can never
            // remove an event.
            otherFailure = QString::fromUtf8(error.what());
        }
        if (failure && whatsappRefusedForGood(failure->status())) {
            qCWarning(lcWhatsappOutbox).noquote()
                    << QStringLiteral("WhatsApp bildirimi kalıcı olarak işlenemez (%1); kuyruktan "
                                      "kaldırıldı: %2")
                               .arg(*failure->status())
                               .arg(failure->toString());
            events.removeFirst();
            whatsappQueue(state->prefs).save(events);
            continue;
        }
        const QDateTime now = Clock::instance().now();
        // At most one such warning a minute for each outbox: after one at 12:00:00, a failure at
        // 12:00:30 is silent and one at 12:01:00 is logged again.
        if (!state->lastFailureLogged || state->lastFailureLogged->msecsTo(now) >= 60000) {
            state->lastFailureLogged = now;
            qCWarning(lcWhatsappOutbox).noquote()
                    << QStringLiteral("WhatsApp bildirimi gönderilemedi; kuyrukta tutuluyor: ")
                            + (failure ? failure->toString() : otherFailure);
        }
        // Stopping at the first event that has to wait keeps the order, as later ones do not
        // overtake it.
        break;
    }
    co_return count;
}

} // namespace

// The store is held as a plain pointer in the state that actions share, so a given one must
// outlive them and not just the outbox. A given timer source must outlive the outbox.
WhatsappNotificationOutbox::WhatsappNotificationOutbox(std::shared_ptr<ApiClient> api,
                                                       Preferences *prefs,
                                                       TimerSource *timers)
    : m_state(std::make_shared<State>(State { std::move(api), prefs, std::nullopt }))
    , m_timers(timers ? *timers : TimerSource::system())
{ }

WhatsappNotificationOutbox::~WhatsappNotificationOutbox() = default;

bool WhatsappNotificationOutbox::isIdle()
{
    return whatsappChain().isIdle();
}

// Skipped counts as accepted: the cloud has decided about the event, so a flush drops it instead
// of posting it again.
bool WhatsappNotificationOutbox::isAccepted(const Json &answer)
{
    return answer.is_object()
            && (whatsappFlag(answer, "queued") || whatsappFlag(answer, "duplicate")
                || whatsappFlag(answer, "skipped"));
}

QCoro::Task<> WhatsappNotificationOutbox::enqueue(Json event)
{
    std::shared_ptr<State> state = m_state;
    // Captures the state and the event by value and not `this`, as the action may run after the
    // outbox is gone. The bool it returns carries no information.
    std::function<QCoro::Task<bool>()> action = [state, event]() -> QCoro::Task<bool> {
        whatsappQueue(state->prefs).enqueue(event);
        co_return true;
    };
    auto running = whatsappChain().run<bool>(std::move(action));
    co_await std::move(running);
}

QCoro::Task<int> WhatsappNotificationOutbox::flush()
{
    std::shared_ptr<State> state = m_state;
    // The state goes by value into the flush coroutine, whose own frame then keeps it alive.
    std::function<QCoro::Task<int>()> action = [state] {
        return whatsappFlushNow(state);
    };
    auto running = whatsappChain().run<int>(std::move(action));
    co_return co_await std::move(running);
}

QCoro::Task<bool> WhatsappNotificationOutbox::sendSingleDirectly(Json event)
{
    auto sending = sendDirectlyWithOutcome(std::move(event));
    const WhatsappDirectSendOutcome outcome = co_await sending;
    co_return outcome.answered();
}

// Leaves the stored queue alone: a failed event is not kept for later, and the caller learns of it
// only from the outcome. An exception becomes a failed outcome with its text, so it does not reach
// the caller.
QCoro::Task<WhatsappDirectSendOutcome>
WhatsappNotificationOutbox::sendDirectlyWithOutcome(Json event)
{
    std::shared_ptr<State> state = m_state;
    std::function<QCoro::Task<WhatsappDirectSendOutcome>()> action
            = [state, event]() -> QCoro::Task<WhatsappDirectSendOutcome> {
        try {
            const ApiResponse answer = co_await whatsappPost(state->api, event);
            co_return whatsappOutcomeOf(answer);
        } catch (const std::exception &error) {
            const QString text = QString::fromUtf8(error.what());
            qCWarning(lcWhatsappOutbox).noquote()
                    << QStringLiteral("WhatsApp direct send failed: ") + text;
            co_return WhatsappDirectSendOutcome { WhatsappDirectSendOutcome::Status::failed, text };
        }
    };
    auto running = whatsappChain().run<WhatsappDirectSendOutcome>(std::move(action));
    co_return co_await std::move(running);
}

QCoro::Task<> WhatsappNotificationOutbox::purgeDebtReminders()
{
    std::shared_ptr<State> state = m_state;
    // Goes through the chain like the rest; run in the middle of a flush, the removal could be
    // undone when that flush saves its own list.
    std::function<QCoro::Task<bool>()> action = [state]() -> QCoro::Task<bool> {
        whatsappQueue(state->prefs).removeIf([](const Json &event) {
            const QString key = json::text(event, "event_key");
            return key == QLatin1String("balance_reminder")
                    || key == QLatin1String("bulk_debt_reminder");
        });
        co_return true;
    };
    auto running = whatsappChain().run<bool>(std::move(action));
    co_await std::move(running);
}

void WhatsappNotificationOutbox::startPeriodicFlush()
{
    // Stopping first means that a second start leaves one timer, not two. The first flush comes
    // after a full period, not at once.
    stopPeriodicFlush();
    armPeriodicFlush();
}

void WhatsappNotificationOutbox::stopPeriodicFlush()
{
    m_timer.reset();
}

void WhatsappNotificationOutbox::armPeriodicFlush()
{
    m_timer = m_timers.startSingleShot(kPeriodMs, [this] {
        // The timer lives in this outbox, so it cannot fire after the outbox is gone.
        flush();
        // Arms the next period without waiting for the flush, which runs on although its task is
        // dropped, since QCoro tasks start when called. If it takes longer than a period, the next
        // one goes behind it in the chain.
        armPeriodicFlush();
    });
}

} // namespace korvane
