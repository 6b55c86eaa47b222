#include "domain/notifications/balance_reminder_message.h"

#include "platform/clock/clock.h"

#include <cmath>

namespace korvane {

QString toText(SmsLogStatus status)
{
    switch (status) {
    case SmsLogStatus::sent:
        return QStringLiteral("sent");
    case SmsLogStatus::failed:
        return QStringLiteral("failed");
    case SmsLogStatus::pending:
        break;
    }
    return QStringLiteral("pending");
}

namespace {

QString reminderMoneyText(double amount, const QString &currency)
{
    return QString::number(std::abs(amount), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))
            + QLatin1Char(' ') + currency;
}

} // namespace

TemplateVariables balanceReminderVariables(const QString &businessName,
                                           const QString &currency,
                                           const QString &customerName,
                                           double amount)
{
    const QString money = reminderMoneyText(amount, currency);
    const QString zero = reminderMoneyText(0.0, currency);
    return {
        { QStringLiteral("customer"), customerName },
        { QStringLiteral("balance"), money },
        { QStringLiteral("debt"), money },
        { QStringLiteral("amount"), money },
        { QStringLiteral("business"), businessName },
        { QStringLiteral("date"), Clock::instance().now().toString(QStringLiteral("dd.MM.yyyy")) },
        { QStringLiteral("items"), QString() },
        { QStringLiteral("discount"), zero },
        { QStringLiteral("discount_amount"), zero },
        { QStringLiteral("discount_line"), QString() },
        { QStringLiteral("note"), QString() },
        { QStringLiteral("order_note"), QString() },
        { QStringLiteral("note_line"), QString() },
    };
}

TemplateVariables balanceReminderVariables(const Settings &settings,
                                           const QString &customerName,
                                           double amount,
                                           const std::optional<QString> &statementLink)
{
    TemplateVariables variables = balanceReminderVariables(
            settings.businessName, settings.currency, customerName, amount);
    variables.insert(QStringLiteral("payment_link"), statementLink.value_or(QString()));
    variables.insert(QStringLiteral("link"), statementLink.value_or(QString()));
    return variables;
}

QString withStatementLinkLine(const QString &text, const std::optional<QString> &statementLink)
{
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
    return withStatementLinkLine(*text, statementLink);
}

} // namespace korvane
