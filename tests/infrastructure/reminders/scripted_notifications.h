#pragma once

#include "domain/notifications/notification_services.h"
#include "platform/errors/app_error.h"

#include <QMap>

#include <memory>
#include <vector>

namespace korvane::test {

// A statement link and the line a reminder carries it on.
inline const QString kReminderLink = QStringLiteral("https://portal.example/hesap/abc");
inline const QString kReminderLinkLine
        = QStringLiteral("\n\n💳 Kredi kartıyla online güvenli ödeme yapmak için:\n")
        + kReminderLink;

// Templates with {name} placeholders; the SMS one applies only while SMS is switched on, as the
// real resolver's does.
class ScriptedTemplates final : public ITemplateResolver
{
public:
    std::optional<QString> sms;
    std::optional<QString> whatsapp;

    std::optional<QString> resolveSms(const Settings &settings,
                                      const TemplateVariables &variables) const override
    {
        return settings.smsEnabled ? fill(sms, variables) : std::nullopt;
    }
    std::optional<QString> resolveWhatsApp(const QString &eventKey,
                                           const Settings &,
                                           const TemplateVariables &variables) const override
    {
        return eventKey == QLatin1String("balance_reminder") ? fill(whatsapp, variables)
                                                             : std::nullopt;
    }

private:
    static std::optional<QString> fill(std::optional<QString> text,
                                       const TemplateVariables &variables)
    {
        if (text) {
            for (auto it = variables.begin(); it != variables.end(); ++it)
                text->replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
        }
        return text;
    }
};

enum class Answer { yes, no, fails };

class ScriptedWhatsapp final : public IWhatsappNotificationOutbox
{
public:
    Answer answer = Answer::yes;
    std::vector<Json> events;

    QCoro::Task<bool> sendSingleDirectly(Json event) override
    {
        events.push_back(event);
        if (answer == Answer::fails)
            throw AppError(QStringLiteral("bağlantı koptu"));
        co_return answer == Answer::yes;
    }
};

class ScriptedSms final : public ISmsService
{
public:
    Answer answer = Answer::yes;
    std::vector<std::pair<QString, QString>> sent;

    QCoro::Task<bool> sendSms(QString phone, QString text) override
    {
        sent.emplace_back(phone, text);
        if (answer == Answer::fails)
            throw AppError(QStringLiteral("modem yanıt vermedi"));
        co_return answer == Answer::yes;
    }
    void queueSms(const QString &phone, const QString &text) override
    {
        queued.emplace_back(phone, text);
    }
    QCoro::Task<int> flushQueue() override { co_return 0; }

    std::vector<std::pair<QString, QString>> queued;
};

// The delivery log as its rows end up, in insertion order.
class RecordingSmsLog final : public ISmsLogRepository
{
public:
    std::vector<SmsLogEntry> rows;

    void insertLog(const SmsLogEntry &entry) override { rows.push_back(entry); }
    void updateStatus(const QString &id,
                      SmsLogStatus status,
                      std::optional<QDateTime> sentAt,
                      std::optional<QString> errorMessage) override
    {
        for (SmsLogEntry &row : rows) {
            if (row.id != id)
                continue;
            row.status = status;
            if (sentAt)
                row.sentAt = sentAt;
            if (errorMessage)
                row.errorMessage = errorMessage;
        }
    }
};

} // namespace korvane::test
