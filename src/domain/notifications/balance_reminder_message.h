#pragma once

#include "domain/notifications/notification_services.h"

#include <QString>

#include <optional>

namespace korvane {

// The event key of balance reminders in templates, queues and the delivery log.
inline constexpr auto kBalanceReminderEvent = "balance_reminder";

// The variables of a balance reminder: business name, the amount in the settings' currency
// ("1234,50 ₺"), the customer, today, and the empty or zero values the templates of other
// events use.
TemplateVariables balanceReminderVariables(const QString &businessName,
                                           const QString &currency,
                                           const QString &customerName,
                                           double amount);

// The same with "payment_link" and "link" holding the statement link (empty without one).
TemplateVariables balanceReminderVariables(const Settings &settings,
                                           const QString &customerName,
                                           double amount,
                                           const std::optional<QString> &statementLink);

// The message of `channel` ("sms" the SMS template, any other value the WhatsApp one): empty
// without a template or with a blank one (neither is sent), otherwise the template text with the
// statement link's line added when it does not already carry the link. Without a link nothing is
// added.
QString balanceReminderMessage(const ITemplateResolver &resolver,
                               const QString &channel,
                               const Settings &settings,
                               const TemplateVariables &variables,
                               const std::optional<QString> &statementLink);

// `text` with the line that offers the statement link, unless it already holds the link.
QString withStatementLinkLine(const QString &text, const std::optional<QString> &statementLink);

} // namespace korvane
