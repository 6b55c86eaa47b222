#pragma once

#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"
#include "platform/sms/sms_platform.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class Preferences;
class TimerSource;

enum class SmsProvider { sim };

// How SMS go out; none while the settings are missing or SMS is switched off.
struct SmsConfig
{
    SmsProvider provider = SmsProvider::sim;
    std::optional<int> subscriptionId;
    std::optional<int> monthlyLimit;
    int sentThisMonth = 0;

    // The counter counts only while its stored month (1 to 12) is the current month; the column
    // holds no year, as the stored rows always had it.
    static std::optional<SmsConfig> fromSettings(const std::optional<Settings> &settings);
};

// One message in the "korvane_sms_queue" preference.
struct SmsQueueItem
{
    QString id;
    QString phone;
    QString message;
    QDateTime createdAt;
    int retryCount = 0;
    QString status = QStringLiteral("pending");

    Json toJson() const;
    // None for a text that is no object or lacks a key.
    static std::optional<SmsQueueItem> fromJson(const Json &item);
};

// Sends an SMS through the host's SIM: normalises the number, refuses past the monthly limit,
// tries three times (waiting 2 s and then 4 s), counts each accepted SMS, keeps the newest 200
// outcomes under "korvane_sms_log" and the newest 500 unsent messages under "korvane_sms_queue",
// and reports every outcome to the cloud. Sends may run at the same time; each waits only for its
// own attempts.
class SmsService final
    : public ISmsService
    , public std::enable_shared_from_this<SmsService>
{
public:
    using OnSent = std::function<QCoro::Task<>()>;
    // recipient, body, "sent" or "failed", error message, client message id.
    using OnDispatchReport
            = std::function<void(QString, QString, QString, std::optional<QString>, QString)>;

    SmsService(std::optional<SmsConfig> config,
               std::shared_ptr<SmsPlatform> platform,
               OnSent onSent,
               OnDispatchReport onDispatchReport,
               Preferences *prefs = nullptr,
               std::shared_ptr<TimerSource> timers = nullptr);

    // Whether it went out now; a message that did not is kept in the queue. False at once, with
    // nothing kept, without a configuration.
    QCoro::Task<bool> sendSms(QString phone, QString message) override;
    // Only keeps the message in the queue.
    void queueSms(const QString &phone, const QString &message) override;
    // Sends the queued messages oldest first, each as a send of its own (limit, three attempts,
    // log entry, report). A sent one leaves the queue; the first that does not go stays with
    // one more retry counted and ends the flush, so a dead modem is not asked again for every
    // message. One flush runs at a time in the process; one asked for meanwhile is run after it
    // by the newest service, so the configuration of the latest settings applies. Nothing
    // without a configuration.
    QCoro::Task<int> flushQueue() override;
    bool hasSimPermissions() const;
    QCoro::Task<bool> requestSimPermissions();
    QCoro::Task<bool> releaseWakeLock();
    QCoro::Task<std::optional<QList<SmsSimCard>>> getSimCards();
    bool isAndroid() const;

    const std::optional<SmsConfig> &config() const { return m_config; }

    // "+90" and the ten digits for a national number with or without its leading 0; "00" becomes
    // "+"; a number already starting with "+" is kept. Blanks, hyphens and parentheses go.
    static QString normalizePhone(const QString &phone);

    static inline const QString kLimitReached = QStringLiteral("Aylık SMS limiti aşıldı.");
    static inline const QString kCarrierFailure
            = QStringLiteral("Operatör/Sağlayıcı hatası veya sinyal yok.");

private:
    QCoro::Task<bool> dispatch(SmsQueueItem item);
    QCoro::Task<int> flushOnce();
    QList<SmsQueueItem> loadQueue() const;
    // Rewrites the stored queue with `change` applied to the item of `id`, or without it when
    // `change` is empty; appends made meanwhile stay.
    void updateQueued(const QString &id, const std::function<void(SmsQueueItem &)> &change);
    QCoro::Task<bool> sendSim(QString phone, QString message);
    void logDelivery(const SmsQueueItem &item, bool success);
    void enqueueItem(const SmsQueueItem &item);
    SmsQueueItem newItem(const QString &phone, const QString &message) const;
    void report(const SmsQueueItem &item, bool sent, std::optional<QString> error) const;

    std::optional<SmsConfig> m_config;
    std::shared_ptr<SmsPlatform> m_platform;
    OnSent m_onSent;
    OnDispatchReport m_onDispatchReport;
    Preferences &m_prefs;
    std::shared_ptr<TimerSource> m_timers;
    // Sent by this service; the configuration's count is the one of the settings it was built
    // from.
    int m_sentHere = 0;
};

} // namespace korvane
