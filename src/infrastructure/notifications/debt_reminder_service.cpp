#include "infrastructure/notifications/debt_reminder_service.h"

#include "domain/notifications/balance_reminder_message.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/logging/log_categories.h"

#include <cmath>

namespace korvane {

namespace {

const QString kSmsDeliveryError = QStringLiteral("SMS iletim hatası");
const QString kWhatsappDeliveryError = QStringLiteral("WhatsApp iletim hatası");

// The channel's message; none when there is no template to send.
std::optional<QString> debtReminderText(const ITemplateResolver &templates,
                                        const QString &channel,
                                        const Settings &settings,
                                        const TemplateVariables &variables,
                                        const std::optional<QString> &statementLink)
{
    QString text = balanceReminderMessage(templates, channel, settings, variables, statementLink);
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

} // namespace

DebtReminderService::DebtReminderService(std::shared_ptr<ISmsLogRepository> logs,
                                         std::shared_ptr<ISmsService> sms,
                                         std::shared_ptr<IWhatsappNotificationOutbox> whatsapp,
                                         std::shared_ptr<ITemplateResolver> templates)
    : m_logs(std::move(logs))
    , m_sms(std::move(sms))
    , m_whatsapp(std::move(whatsapp))
    , m_templates(std::move(templates))
{ }

QCoro::Task<DebtReminderResult>
DebtReminderService::sendReminderToCustomer(QString channel,
                                            CustomerEntity customer,
                                            Settings settings,
                                            std::optional<QString> statementLink)
{
    const auto keepAlive = shared_from_this();
    const bool both = channel == QLatin1String("both");
    const bool wantsSms = both || channel == QLatin1String("sms");
    const bool wantsWhatsapp = both || channel == QLatin1String("whatsapp");
    DebtReminderResult result;
    if (!wantsSms && !wantsWhatsapp)
        co_return result;

    const TemplateVariables variables = balanceReminderVariables(
            settings, customer.name, std::abs(customer.balance), statementLink);
    if (wantsWhatsapp)
        result.waSuccess = co_await sendWhatsApp(customer, settings, variables, statementLink);
    if (wantsSms)
        result.smsSuccess = co_await sendSms(customer, settings, variables, statementLink);
    co_return result;
}

QCoro::Task<bool> DebtReminderService::sendWhatsApp(CustomerEntity customer,
                                                    Settings settings,
                                                    TemplateVariables variables,
                                                    std::optional<QString> statementLink)
{
    try {
        const auto text = debtReminderText(
                *m_templates, QStringLiteral("whatsapp"), settings, variables, statementLink);
        if (!text)
            co_return false;
        Json event = Json::object();
        event["client_event_id"] = crypto::uuidV4();
        event["event_key"] = QLatin1String(kBalanceReminderEvent).toString();
        event["recipient"] = customer.phone;
        event["parameters"] = Json::array({ Json(customer.name),
                                            Json(variables.value(QStringLiteral("balance"))),
                                            Json(settings.businessName) });
        event["fallback_body"] = *text;
        const bool accepted = co_await m_whatsapp->sendSingleDirectly(std::move(event));
        const QDateTime now = Clock::instance().now();
        m_logs->insertLog({
                .id = QStringLiteral("wa_") + crypto::uuidV4(),
                .phone = customer.phone,
                .eventType = QLatin1String(kBalanceReminderEvent).toString(),
                .message = *text,
                .status = accepted ? SmsLogStatus::sent : SmsLogStatus::failed,
                .createdAt = now,
                .sentAt = accepted ? std::optional(now) : std::nullopt,
                .errorMessage = accepted ? std::nullopt : std::optional(kWhatsappDeliveryError),
                .retryCount = 0,
        });
        co_return accepted;
    } catch (...) {
        qCWarning(lcNetwork).noquote()
                << "⚠️ DebtReminderService WhatsApp gönderim hatası:" << currentErrorText();
    }
    co_return false;
}

QCoro::Task<bool> DebtReminderService::sendSms(CustomerEntity customer,
                                               Settings settings,
                                               TemplateVariables variables,
                                               std::optional<QString> statementLink)
{
    std::optional<QString> loggedId;
    try {
        const auto text = debtReminderText(
                *m_templates, QStringLiteral("sms"), settings, variables, statementLink);
        if (!text)
            co_return false;
        const QString id = crypto::uuidV4();
        m_logs->insertLog({
                .id = id,
                .phone = customer.phone,
                .eventType = QLatin1String(kBalanceReminderEvent).toString(),
                .message = *text,
                .status = SmsLogStatus::pending,
                .createdAt = Clock::instance().now(),
                .sentAt = std::nullopt,
                .errorMessage = std::nullopt,
                .retryCount = 0,
        });
        loggedId = id;
        const bool sent = co_await m_sms->sendSms(customer.phone, *text);
        if (sent)
            m_logs->updateStatus(id, SmsLogStatus::sent, Clock::instance().now());
        else
            m_logs->updateStatus(id, SmsLogStatus::failed, std::nullopt, kSmsDeliveryError);
        co_return sent;
    } catch (...) {
        qCWarning(lcNetwork).noquote()
                << "⚠️ DebtReminderService SMS gönderim hatası:" << currentErrorText();
    }
    // A sender that failed outright queued nothing, so the row must not stay pending.
    if (loggedId)
        m_logs->updateStatus(*loggedId, SmsLogStatus::failed, std::nullopt, kSmsDeliveryError);
    co_return false;
}

} // namespace korvane
