#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

struct DebtReminderResult
{
    bool smsSuccess = false;
    bool waSuccess = false;

    bool operator==(const DebtReminderResult &) const = default;
};

// Sends a customer a reminder of the open balance by WhatsApp through the cloud, by SMS through
// the workstation's sender, or both ("whatsapp", "sms", "both"), and writes every attempt to the
// delivery log. WhatsApp goes first; a failure of one channel never stops the other, and a
// channel without a template is not sent and counts as failed. Nothing retries a message the
// cloud refused, so its log row says failed rather than waiting.
class DebtReminderService : public std::enable_shared_from_this<DebtReminderService>
{
public:
    DebtReminderService(std::shared_ptr<ISmsLogRepository> logs,
                        std::shared_ptr<ISmsService> sms,
                        std::shared_ptr<IWhatsappNotificationOutbox> whatsapp,
                        std::shared_ptr<ITemplateResolver> templates);

    // `statementLink` none: the message goes out without the link line.
    QCoro::Task<DebtReminderResult> sendReminderToCustomer(QString channel,
                                                           CustomerEntity customer,
                                                           Settings settings,
                                                           std::optional<QString> statementLink);

    const ITemplateResolver &templates() const { return *m_templates; }

private:
    QCoro::Task<bool> sendWhatsApp(CustomerEntity customer,
                                   Settings settings,
                                   TemplateVariables variables,
                                   std::optional<QString> statementLink);
    QCoro::Task<bool> sendSms(CustomerEntity customer,
                              Settings settings,
                              TemplateVariables variables,
                              std::optional<QString> statementLink);

    std::shared_ptr<ISmsLogRepository> m_logs;
    std::shared_ptr<ISmsService> m_sms;
    std::shared_ptr<IWhatsappNotificationOutbox> m_whatsapp;
    std::shared_ptr<ITemplateResolver> m_templates;
};

} // namespace korvane
