#pragma once

#include "domain/models/settings.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace korvane {

// Template variables by name ("customer", "balance", …), filled into the stored templates.
using TemplateVariables = QMap<QString, QString>;

// States of a delivery-log row, stored as their text.
enum class SmsLogStatus { pending, sending, sent, failed, cancelled, interrupted, unknown };
QString toText(SmsLogStatus status);
// The status stored as `text`; any other text reads as pending.
SmsLogStatus smsLogStatusFromValue(const QString &text);

// One row of `sms_logs`, the delivery log of SMS and WhatsApp messages.
struct SmsLogEntry
{
    QString id;
    QString phone;
    QString eventType;
    QString message;
    SmsLogStatus status = SmsLogStatus::pending;
    QDateTime createdAt;
    std::optional<QDateTime> sentAt;
    std::optional<QString> errorMessage;
    int retryCount = 0;

    bool operator==(const SmsLogEntry &) const = default;

    // A row of `sms_logs`, tolerant of missing and mistyped columns.
    static SmsLogEntry fromMap(const Json &row);
    Json toMap() const;
    // "SmsLogEntry(<id>, <event type>, <status>)".
    QString toString() const;
};

// The notification subsystem's parts that a balance reminder uses. Each is a contract here; the
// subsystem's own classes in infrastructure/services implement them.

// The stored message templates with the variables filled in.
class ITemplateResolver
{
public:
    virtual ~ITemplateResolver() = default;
    // The SMS text of event "balance_reminder"; none unless SMS is switched on and a template
    // applies.
    virtual std::optional<QString> resolveSms(const Settings &settings,
                                              const TemplateVariables &variables) const = 0;
    // The WhatsApp text of the event; none when no stored template applies.
    virtual std::optional<QString> resolveWhatsApp(const QString &eventKey,
                                                   const Settings &settings,
                                                   const TemplateVariables &variables) const = 0;
};

// The workstation's SMS sender.
class ISmsService
{
public:
    virtual ~ISmsService() = default;
    // Whether the message went out now (a failed one is kept in the sender's own queue).
    virtual QCoro::Task<bool> sendSms(QString phone, QString text) = 0;
    // Keeps the message in that queue without sending it now.
    virtual void queueSms(const QString &phone, const QString &text) = 0;
    // Sends the queued messages, oldest first; how many went out.
    virtual QCoro::Task<int> flushQueue() = 0;
};

// What the cloud did with one event posted at once. `skipped` is an answer, not a delivery:
// the cloud took the event and chose not to send it (no linked account, a recipient it will not
// write to, …); `failed` covers every refusal, unreadable answer and transport failure.
struct WhatsappDirectSendOutcome
{
    enum class Status { queued, duplicate, skipped, failed };
    Status status = Status::failed;
    // The cloud's reason for a skip or a refusal, or the failure's text; may be empty.
    QString reason;

    // Whether the cloud has the event, queued now or before.
    bool delivered() const { return status == Status::queued || status == Status::duplicate; }
    // The cloud answered for good: nothing to retry.
    bool answered() const { return status != Status::failed; }
    bool operator==(const WhatsappDirectSendOutcome &) const = default;
};

// The cloud service's WhatsApp channel.
class IWhatsappNotificationOutbox
{
public:
    virtual ~IWhatsappNotificationOutbox() = default;
    // Posts one event at once, never queued; true when the service accepted it (a skip
    // included).
    virtual QCoro::Task<bool> sendSingleDirectly(Json event) = 0;
    // The same post, telling a skip apart from a delivery. A channel that cannot tell answers
    // from its yes/no: yes as queued, no as failed.
    virtual QCoro::Task<WhatsappDirectSendOutcome> sendDirectlyWithOutcome(Json event)
    {
        auto sending = sendSingleDirectly(std::move(event));
        const bool accepted = co_await sending;
        co_return WhatsappDirectSendOutcome { accepted ? WhatsappDirectSendOutcome::Status::queued
                                                       : WhatsappDirectSendOutcome::Status::failed,
                                              QString() };
    }
    // Keeps the event for the next flush. A channel without a queue sends it at once instead.
    virtual QCoro::Task<> enqueue(Json event) { co_await sendSingleDirectly(std::move(event)); }
    // Sends what is kept; the number of events the service took.
    virtual QCoro::Task<int> flush() { co_return 0; }
    // Forgets the kept balance reminders.
    virtual QCoro::Task<> purgeDebtReminders() { co_return; }
};

// The delivery log. Its failures are logged by the store and never raised.
class ISmsLogRepository
{
public:
    virtual ~ISmsLogRepository() = default;
    virtual void insertLog(const SmsLogEntry &entry) = 0;
    virtual void updateStatus(const QString &id,
                              SmsLogStatus status,
                              std::optional<QDateTime> sentAt = std::nullopt,
                              std::optional<QString> errorMessage = std::nullopt)
            = 0;
};

} // namespace korvane
