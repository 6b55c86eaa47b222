/*
 * Builds the text of a balance reminder in two steps. The caller first gets the variables from
 * balanceReminderVariables, then passes them to balanceReminderMessage, which resolves the
 * channel's template and adds the payment line if needed. The statement link goes into both steps,
 * and they should get the same one, since the second looks for it in the resolved text.
 */
#include "domain/notifications/balance_reminder_message.h"

#include "domain/notifications/sms_template_vars.h"

namespace korvane {

TemplateVariables balanceReminderVariables(const QString &businessName,
                                           const QString &currency,
                                           const QString &customerName,
                                           double amount)
{
    return SmsTemplateVars::forBalanceReminder(businessName, currency, customerName, amount);
}

TemplateVariables balanceReminderVariables(const Settings &settings,
                                           const QString &customerName,
                                           double amount,
                                           const std::optional<QString> &statementLink)
{
    TemplateVariables variables = balanceReminderVariables(
            settings.businessName, settings.currency, customerName, amount);
    // Both names carry the same link, and without one both are still set, to empty text.
    variables.insert(QStringLiteral("payment_link"), statementLink.value_or(QString()));
    variables.insert(QStringLiteral("link"), statementLink.value_or(QString()));
    return variables;
}

QString withStatementLinkLine(const QString &text, const std::optional<QString> &statementLink)
{
    // A template that already placed the link through a variable contains it here, so the customer
    // doesn't get it twice.
    if (!statementLink || statementLink->isEmpty() || text.contains(*statementLink))
        return text;
    return text + QStringLiteral("\n\n💳 Kredi kartıyla online güvenli ödeme yapmak için:\n")
            + *statementLink;
}

namespace {

std::optional<QString> balanceReminderTemplate(const ITemplateResolver &resolver,
                                               const QString &channel,
                                               const Settings &settings,
                                               const TemplateVariables &variables)
{
    // Only the exact text "sms" picks the SMS template; any other value, "both" or "SMS" included,
    // takes the WhatsApp one.
    return channel == QLatin1String("sms")
            ? resolver.resolveSms(settings, variables)
            : resolver.resolveWhatsApp(QLatin1String(kBalanceReminderEvent), settings, variables);
}

} // namespace

QString balanceReminderMessage(const ITemplateResolver &resolver,
                               const QString &channel,
                               const Settings &settings,
                               const TemplateVariables &variables,
                               const std::optional<QString> &statementLink)
{
    const std::optional<QString> text
            = balanceReminderTemplate(resolver, channel, settings, variables);
    // A blank template is not sent, so it is shown as no message at all.
    if (!text || text->trimmed().isEmpty())
        return {};
    // Added after the blank check, since a blank template plus this line would otherwise pass as a
    // message.
    return withStatementLinkLine(*text, statementLink);
}

} // namespace korvane
