/*
 * Checks the text of a balance reminder in two steps: first the template variables built from
 * settings, customer, balance and link, then the message made by filling a template for the chosen
 * channel. Each test goes through the fixture, which fixes the clock and builds the shop's
 * settings. The variables must be built before the message, and the link goes into both calls,
 * since it can fill a placeholder or follow the text as a line of its own.
 */
#include "domain/notifications/balance_reminder_message.h"
#include "infrastructure/reminders/scripted_notifications.h"
#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::kReminderLink;
using test::kReminderLinkLine;

class BalanceReminderMessageTest : public ::testing::Test
{
protected:
    // Builds a new Settings on each call, so a test has to set smsEnabled first; a copy taken
    // earlier keeps the old switch.
    Settings settings() const
    {
        Settings s(QStringLiteral("Yıldız Market"),
                   QStringLiteral("0212"),
                   QStringLiteral("İstanbul"));
        s.smsEnabled = smsEnabled;
        return s;
    }

    // Members are initialised in declaration order, so the clock has to stand before scopedClock,
    // which takes it. The fixed day is what makes the date variable come out as 05.12.2026.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 5), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    bool smsEnabled = true;
    test::ScriptedTemplates templates;
};

TEST_F(BalanceReminderMessageTest, VariablesCarryTheAmountInTheShopsCurrencyAndTheLink)
{
    // The balance goes in negative and comes out without its sign: -1234.5 becomes "1234,50 ₺",
    // with a decimal comma, two decimals and no thousands separator.
    const TemplateVariables variables
            = balanceReminderVariables(settings(), QStringLiteral("Ayşe"), -1234.5, kReminderLink);
    EXPECT_EQ(variables.value(QStringLiteral("customer")), QStringLiteral("Ayşe"));
    for (const char *key : { "balance", "debt", "amount" })
        EXPECT_EQ(variables.value(QLatin1String(key)), QStringLiteral("1234,50 ₺")) << key;
    EXPECT_EQ(variables.value(QStringLiteral("discount")), QStringLiteral("0,00 ₺"));
    EXPECT_EQ(variables.value(QStringLiteral("business")), QStringLiteral("Yıldız Market"));
    EXPECT_EQ(variables.value(QStringLiteral("date")), QStringLiteral("05.12.2026"));
    EXPECT_EQ(variables.value(QStringLiteral("link")), kReminderLink);
    EXPECT_EQ(variables.value(QStringLiteral("payment_link")), kReminderLink);
    // Pins the whole set of variables, so one added or removed fails here even though only some
    // are checked by name.
    EXPECT_EQ(variables.size(), 15);
    EXPECT_TRUE(balanceReminderVariables(settings(), QStringLiteral("Ayşe"), 5, std::nullopt)
                        .value(QStringLiteral("link"))
                        .isEmpty());
}

TEST_F(BalanceReminderMessageTest, ChannelPreviewTable)
{
    // An sms or whatsapp of nullopt means that the channel has no template, which differs from a
    // template that is empty. An empty expected text means there is no message to show.
    struct Case
    {
        const char *name;
        QString channel;
        std::optional<QString> sms;
        std::optional<QString> whatsapp;
        bool smsOn;
        std::optional<QString> link;
        QString expected;
    };
    // The two templates start differently, so the expected text shows which one was picked. The
    // channel "fax" gives "WA Ayşe 12,00 ₺", which shows that whatsapp is the fallback.
    const QString wa = QStringLiteral("WA {customer} {balance}");
    const QString sms = QStringLiteral("SMS {customer}");
    const std::vector<Case> cases {
        { "whatsapp",
          QStringLiteral("whatsapp"),
          sms,
          wa,
          true,
          kReminderLink,
          QStringLiteral("WA Ayşe 12,00 ₺") + kReminderLinkLine },
        { "sms",
          QStringLiteral("sms"),
          sms,
          wa,
          true,
          kReminderLink,
          QStringLiteral("SMS Ayşe") + kReminderLinkLine },
        { "both previews whatsapp",
          QStringLiteral("both"),
          sms,
          wa,
          true,
          kReminderLink,
          QStringLiteral("WA Ayşe 12,00 ₺") + kReminderLinkLine },
        { "any other value previews whatsapp",
          QStringLiteral("fax"),
          sms,
          wa,
          true,
          kReminderLink,
          QStringLiteral("WA Ayşe 12,00 ₺") + kReminderLinkLine },
        { "sms switched off", QStringLiteral("sms"), sms, wa, false, kReminderLink, QString() },
        { "no whatsapp template",
          QStringLiteral("whatsapp"),
          sms,
          std::nullopt,
          true,
          kReminderLink,
          QString() },
        { "empty template stays empty",
          QStringLiteral("whatsapp"),
          sms,
          QString(),
          true,
          kReminderLink,
          QString() },
        { "blank template is no message",
          QStringLiteral("sms"),
          QStringLiteral(" \n "),
          wa,
          true,
          kReminderLink,
          QString() },
        { "template holds the link",
          QStringLiteral("whatsapp"),
          sms,
          QStringLiteral("Öde: {link}"),
          true,
          kReminderLink,
          QStringLiteral("Öde: ") + kReminderLink },
        { "template holds payment_link",
          QStringLiteral("sms"),
          QStringLiteral("{payment_link}"),
          wa,
          true,
          kReminderLink,
          kReminderLink },
        { "no link, no link line",
          QStringLiteral("whatsapp"),
          sms,
          wa,
          true,
          std::nullopt,
          QStringLiteral("WA Ayşe 12,00 ₺") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        templates.sms = c.sms;
        templates.whatsapp = c.whatsapp;
        // Must come before settings() below, which copies the switch. With it off, the sms channel
        // gives an empty text even though its template is set.
        smsEnabled = c.smsOn;
        const Settings s = settings();
        const TemplateVariables variables
                = balanceReminderVariables(s, QStringLiteral("Ayşe"), 12.0, c.link);
        // The separate link argument supplies the line after the text, but only when the template
        // has not placed the link itself. "Öde: {link}" therefore ends with the bare link, while
        // "SMS {customer}" gets kReminderLinkLine added.
        EXPECT_EQ(balanceReminderMessage(templates, c.channel, s, variables, c.link), c.expected);
    }
}

} // namespace
} // namespace korvane
