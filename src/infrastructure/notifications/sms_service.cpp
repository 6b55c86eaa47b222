/*
 * Sends SMS over the SIM, stores the ones that did not go out and tries them again when a flush is
 * asked for. A direct send and a flushed item share one path, which checks the monthly limit,
 * repeats the SIM call, then writes one log entry and one report. A direct send that fails joins
 * the queue, and a flush takes an item out only after it was sent. The queue lives in the
 * preferences rather than in the service, so a service built from newer settings carries on with
 * the same messages.
 */
#include "infrastructure/notifications/sms_service.h"

#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

Q_LOGGING_CATEGORY(lcSmsService, "korvane.sms_service")

namespace korvane {
namespace {

const QString kSmsQueueKey = QStringLiteral("korvane_sms_queue");
const QString kSmsLogKey = QStringLiteral("korvane_sms_log");
constexpr int kSmsQueueCap = 500;
constexpr int kSmsLogCap = 200;
constexpr int kSmsAttempts = 3;

QCoro::Task<> smsServiceWait(TimerSource &timers, int ms)
{
    // The callback holds a copy of the completer, and the timer handle stays in this coroutine's
    // frame until the wait is over.
    Completer<> done;
    const auto timer = timers.startSingleShot(ms, [done]() mutable { done.complete(); });
    co_await done.future();
}

// Appends to a list preference, keeping its newest `cap` texts; one read and one write with no
// wait between, so appends on the event loop never lose one another.
void smsServiceAppend(Preferences &prefs, const QString &key, const Json &entry, int cap)
{
    QStringList texts = prefs.getStringList(key).value_or(QStringList());
    texts << QString::fromStdString(json::dump(entry));
    // Texts are appended at the end, so the oldest stand first and are cut from the front: with a
    // cap of 200 and 201 texts, one goes.
    if (texts.size() > cap)
        texts.remove(0, texts.size() - cap);
    prefs.setStringList(key, texts);
}

} // namespace

std::optional<SmsConfig> SmsConfig::fromSettings(const std::optional<Settings> &settings)
{
    if (!settings || !settings->smsEnabled)
        return std::nullopt;
    SmsConfig config;
    config.subscriptionId = settings->smsSimSubscriptionId;
    config.monthlyLimit = settings->smsMonthlyLimit;
    const int month = Clock::instance().now().date().month();
    // A count stored for another month reads as 0: with a stored month of 3 and 40 sent, a call in
    // April starts from 0, while one in March starts from 40.
    config.sentThisMonth = settings->smsLimitResetMonth == month ? settings->smsSentThisMonth : 0;
    return config;
}

Json SmsQueueItem::toJson() const
{
    Json item = Json::object();
    item["id"] = id;
    item["phone"] = phone;
    item["message"] = message;
    item["createdAt"] = json::toIso8601(createdAt);
    item["retryCount"] = retryCount;
    item["status"] = status;
    return item;
}

std::optional<SmsQueueItem> SmsQueueItem::fromJson(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    // These four must be present as strings, or the entry is rejected. The retry count and the
    // status may be missing and fall back to 0 and "pending".
    for (const char *key : { "id", "phone", "message", "createdAt" }) {
        if (!item.contains(key) || !item[key].is_string())
            return std::nullopt;
    }
    const std::optional<QDateTime> created = json::readDateTime(item["createdAt"]);
    if (!created)
        return std::nullopt;
    SmsQueueItem read;
    read.id = item["id"].get<QString>();
    read.phone = item["phone"].get<QString>();
    read.message = item["message"].get<QString>();
    read.createdAt = *created;
    const Json retries = item.value("retryCount", Json(0));
    read.retryCount = retries.is_number_integer() ? retries.get<int>() : 0;
    read.status = json::text(item, "status", QStringLiteral("pending"));
    return read;
}

// A given store is kept by reference and must outlive the service; null selects the process-wide
// one. The system timer source is not owned here, so its shared_ptr gets a deleter that does
// nothing.
SmsService::SmsService(std::optional<SmsConfig> config,
                       std::shared_ptr<SmsPlatform> platform,
                       OnSent onSent,
                       OnDispatchReport onDispatchReport,
                       Preferences *prefs,
                       std::shared_ptr<TimerSource> timers)
    : m_config(std::move(config))
    , m_platform(std::move(platform))
    , m_onSent(std::move(onSent))
    , m_onDispatchReport(std::move(onDispatchReport))
    , m_prefs(prefs ? *prefs : Preferences::instance())
    , m_timers(timers ? std::move(timers)
                      : std::shared_ptr<TimerSource>(&TimerSource::system(), [](TimerSource *) {}))
{ }

QString SmsService::normalizePhone(const QString &phone)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-()]"));
    QString number = phone.trimmed();
    number.remove(separators);
    if (number.startsWith(QLatin1Char('+')))
        return number;
    // The order of the tests matters: "00" has to be handled before the single leading 0. So "0500
    // 000 00 00" loses its blanks, has 11 characters and becomes "+905000000000", while
    // "00905000000000" becomes the same number through this branch.
    if (number.startsWith(QLatin1String("00")))
        return QLatin1Char('+') + number.mid(2);
    if (number.startsWith(QLatin1Char('0')) && number.size() == 11)
        return QStringLiteral("+90") + number.mid(1);
    if (number.size() <= 10)
        return QStringLiteral("+90") + number;
    // More than ten characters without a known prefix are taken to include the country code, so
    // "905000000000" only gains its "+".
    return QLatin1Char('+') + number;
}

SmsQueueItem SmsService::newItem(const QString &phone, const QString &message) const
{
    SmsQueueItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.phone = normalizePhone(phone);
    item.message = message;
    item.createdAt = Clock::instance().now();
    return item;
}

QCoro::Task<bool> SmsService::sendSms(QString phone, QString message)
{
    if (!m_config)
        co_return false;
    // Keeps the service alive over the waits below, since dispatch and sendSim work on a plain
    // `this`. It needs a service owned by a shared_ptr.
    const std::shared_ptr<SmsService> self = shared_from_this();
    const SmsQueueItem item = newItem(phone, message);
    const bool sent = co_await dispatch(item);
    // The same item is stored, so its id in the log and in the reports stays the same when a later
    // flush sends it. A message refused by the monthly limit is queued too.
    if (!sent)
        enqueueItem(item);
    co_return sent;
}

void SmsService::queueSms(const QString &phone, const QString &message)
{
    enqueueItem(newItem(phone, message));
}

// Needs a configuration, which both callers check beforehand, and a caller that keeps the service
// alive. Log entry and report are made once per dispatch, not once per attempt.
QCoro::Task<bool> SmsService::dispatch(SmsQueueItem item)
{
    // The count from the settings is fixed when the service is built, so its own sends are added:
    // with a limit of 100, 98 in the settings and 2 sent here, the next message is refused without
    // asking the SIM. No limit means no check.
    if (m_config->monthlyLimit && m_config->sentThisMonth + m_sentHere >= *m_config->monthlyLimit) {
        logDelivery(item, false);
        report(item, false, kLimitReached);
        co_return false;
    }
    for (int attempt = 1; attempt <= kSmsAttempts; ++attempt) {
        if (co_await sendSim(item.phone, item.message)) {
            logDelivery(item, true);
            report(item, true, std::nullopt);
            co_return true;
        }
        // Waits 2000 ms after the first attempt and 4000 ms after the second; after the third
        // there is nothing left to wait for.
        if (attempt < kSmsAttempts)
            co_await smsServiceWait(*m_timers, attempt * 2000);
    }
    logDelivery(item, false);
    report(item, false, kCarrierFailure);
    co_return false;
}

QCoro::Task<bool> SmsService::sendSim(QString phone, QString message)
{
    std::optional<bool> accepted;
    try {
        accepted = co_await m_platform->sendSmsViaSim(phone, message, m_config->subscriptionId);
    } catch (const std::exception &error) {
        qCDebug(lcSmsService).noquote()
                << QStringLiteral("SIM send failed: ") + QString::fromUtf8(error.what());
        co_return false;
    }
    // An empty answer counts as a failure just like false, so only a clear yes is counted as sent.
    if (accepted != true)
        co_return false;
    // Counted before the wait below, so another send running meanwhile already sees it in its
    // limit check.
    ++m_sentHere;
    if (m_onSent) {
        // The SMS is already out at this point. Letting a counter error escape would make a sent
        // message look like a failed one, so it is only logged and the result stays true.
        try {
            co_await m_onSent();
        } catch (const std::exception &error) {
            qCWarning(lcSmsService).noquote() << QStringLiteral("SMS counter update failed: ")
                            + QString::fromUtf8(error.what());
        }
    }
    co_return true;
}

void SmsService::logDelivery(const SmsQueueItem &item, bool success)
{
    Json entry = Json::object();
    entry["id"] = item.id;
    entry["phone"] = item.phone;
    entry["success"] = success;
    // Counts earlier failed flushes of this item, not the attempts of this dispatch: a fresh
    // message logs 0 even if it took three attempts.
    entry["retries"] = item.retryCount;
    entry["timestamp"] = json::nowIso8601();
    // A failed log write must not change the outcome of the send, so it ends here with a warning.
    try {
        smsServiceAppend(m_prefs, kSmsLogKey, entry, kSmsLogCap);
    } catch (const std::exception &error) {
        qCWarning(lcSmsService).noquote() << QStringLiteral("SMS delivery log write failed: ")
                        + QString::fromUtf8(error.what());
    }
}

QList<SmsQueueItem> SmsService::loadQueue() const
{
    // Unreadable entries are skipped rather than failing every later append.
    QList<SmsQueueItem> items;
    for (const QString &text : m_prefs.getStringList(kSmsQueueKey).value_or(QStringList())) {
        const std::optional<Json> stored = json::parse(text.toUtf8());
        if (std::optional<SmsQueueItem> item
            = stored ? SmsQueueItem::fromJson(*stored) : std::nullopt)
            items << std::move(*item);
    }
    return items;
}

namespace {

void smsServiceSaveQueue(Preferences &prefs, QList<SmsQueueItem> items)
{
    // Drops the oldest messages first: 503 items lose the first 3.
    if (items.size() > kSmsQueueCap)
        items.remove(0, items.size() - kSmsQueueCap);
    QStringList texts;
    for (const SmsQueueItem &item : std::as_const(items))
        texts << QString::fromStdString(json::dump(item.toJson()));
    prefs.setStringList(kSmsQueueKey, texts);
}

} // namespace

void SmsService::enqueueItem(const SmsQueueItem &item)
{
    QList<SmsQueueItem> items = loadQueue();
    items << item;
    smsServiceSaveQueue(m_prefs, std::move(items));
}

void SmsService::updateQueued(const QString &id, const std::function<void(SmsQueueItem &)> &change)
{
    // Reads the stored queue afresh instead of using the flush's list, because messages may have
    // been added while the SMS was being sent. An id that is no longer there changes no item.
    QList<SmsQueueItem> items = loadQueue();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id != id)
            continue;
        if (change)
            change(items[i]);
        else
            items.removeAt(i);
        break;
    }
    smsServiceSaveQueue(m_prefs, std::move(items));
}

namespace {

// The one flush of the process and the service that asked last.
struct SmsQueueFlushState
{
    bool running = false;
    // Set when a flush is asked for while one is running; it makes the running one stop after its
    // current item and start another round.
    bool again = false;
    // Weak, so that a service replaced by a newer one is not kept alive just for having asked.
    std::weak_ptr<SmsService> latest;
};

SmsQueueFlushState &smsQueueFlushState()
{
    static SmsQueueFlushState state;
    return state;
}

} // namespace

// Returns the number sent by all rounds to the caller that started the flush; a caller that finds
// one running gets 0 at once, and its messages count for the first. There is no wait between
// testing and setting `running`, so two calls on the event loop cannot both start.
QCoro::Task<int> SmsService::flushQueue()
{
    if (!m_config)
        co_return 0;
    SmsQueueFlushState &state = smsQueueFlushState();
    state.latest = shared_from_this();
    if (state.running) {
        state.again = true;
        co_return 0;
    }
    state.running = true;
    int sent = 0;
    try {
        do {
            // Cleared before the round starts, so a request that comes in during the round is
            // still seen by the loop condition.
            state.again = false;
            const std::shared_ptr<SmsService> service = state.latest.lock();
            if (!service || !service->m_config)
                break;
            sent += co_await service->flushOnce();
        } while (state.again);
    } catch (...) {
        // Without this reset an exception would leave `running` set, and each later flush would
        // return 0 without sending.
        state.running = false;
        throw;
    }
    state.running = false;
    co_return sent;
}

QCoro::Task<int> SmsService::flushOnce()
{
    const std::shared_ptr<SmsService> self = shared_from_this();
    int sent = 0;
    // Each item is taken once: a message queued during the flush waits for the next one.
    const QList<SmsQueueItem> items = loadQueue();
    for (const SmsQueueItem &item : items) {
        // The item stays stored while it is being sent, so it is not lost if the program ends in
        // the middle.
        if (co_await dispatch(item)) {
            updateQueued(item.id, {});
            ++sent;
        } else {
            // Raises the count in the stored copy; the item keeps its place and is tried first by
            // the next flush.
            updateQueued(item.id, [](SmsQueueItem &kept) { ++kept.retryCount; });
            break;
        }
        // A newer service was asked to flush (the settings changed, the counter among them):
        // it goes on with the rest.
        if (smsQueueFlushState().again)
            break;
    }
    co_return sent;
}

// The item's id goes along as the client message id, so a "failed" report and a later "sent" one
// for the same message can be matched.
void SmsService::report(const SmsQueueItem &item, bool sent, std::optional<QString> error) const
{
    if (m_onDispatchReport)
        m_onDispatchReport(item.phone,
                           item.message,
                           sent ? QStringLiteral("sent") : QStringLiteral("failed"),
                           std::move(error),
                           item.id);
}

bool SmsService::hasSimPermissions() const
{
    return m_platform->hasPermission(SmsPermission::sms)
            && m_platform->hasPermission(SmsPermission::phone);
}

QCoro::Task<bool> SmsService::requestSimPermissions()
{
    // The platform is held by a local copy, as the service may be gone before the answers come.
    // The second permission is asked for even when the first is refused.
    std::shared_ptr<SmsPlatform> platform = m_platform;
    const std::optional<bool> sms = co_await platform->requestPermission(SmsPermission::sms);
    const std::optional<bool> phone = co_await platform->requestPermission(SmsPermission::phone);
    co_return sms == true && phone == true;
}

QCoro::Task<bool> SmsService::releaseWakeLock()
{
    co_return true;
}

QCoro::Task<std::optional<QList<SmsSimCard>>> SmsService::getSimCards()
{
    std::shared_ptr<SmsPlatform> platform = m_platform;
    try {
        co_return co_await platform->getSmsSimCards();
    } catch (const std::exception &) {
        // None stands for a failed query, which differs from an empty list of cards.
        co_return std::nullopt;
    }
}

bool SmsService::isAndroid() const
{
    return m_platform->isAndroid();
}

} // namespace korvane
