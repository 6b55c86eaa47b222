/*
 * Checks what a debt reminder sends over WhatsApp and SMS and which log row it leaves. The service
 * runs against scripted senders, templates and a recording log; a test sets the answer a sender
 * gives, calls send, and inspects the recorded messages and rows. The clock is set by the fixture,
 * so times in the rows can be compared exactly. In the result the first flag stands for SMS and
 * the second for WhatsApp.
 */
#include "infrastructure/notifications/debt_reminder_service.h"
#include "infrastructure/reminders/scripted_notifications.h"
#include "platform/clock/clock.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::Answer;

using test::kReminderLink;
using test::kReminderLinkLine;

class DebtReminderServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither template has a place for the payment link, so the service appends the link line
        // itself. {balance} and {debt} both come out as the amount owed.
        templates->whatsapp = QStringLiteral("Sayın {customer}, borcunuz {balance}.");
        templates->sms = QStringLiteral("{business}: borcunuz {debt}");
        customer.id = QStringLiteral("cust-1");
        customer.name = QStringLiteral("Ayşe Işık");
        customer.phone = QStringLiteral("+905321234567");
        // Negative means the customer owes money; the messages show it without the sign, as 250,75
        // ₺.
        customer.balance = -250.75;
    }

    // Waits for the task to finish, so its messages and rows are complete when this returns. The
    // settings are built on each call and pick up the current value of smsEnabled.
    DebtReminderResult send(const QString &channel, std::optional<QString> link = kReminderLink)
    {
        Settings settings(QStringLiteral("Yıldız Market"), QString(), QString());
        settings.smsEnabled = smsEnabled;
        return test::awaitTask(service->sendReminderToCustomer(channel, customer, settings, link));
    }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 5), QTime(10, 30)));
    // Must follow the clock it installs, since members are built in the order they are declared.
    ScopedClock scopedClock { clock };
    std::shared_ptr<test::RecordingSmsLog> logs = std::make_shared<test::RecordingSmsLog>();
    std::shared_ptr<test::ScriptedSms> sms = std::make_shared<test::ScriptedSms>();
    std::shared_ptr<test::ScriptedWhatsapp> whatsapp = std::make_shared<test::ScriptedWhatsapp>();
    std::shared_ptr<test::ScriptedTemplates> templates
            = std::make_shared<test::ScriptedTemplates>();
    // Shares the doubles above with the test, so changing an answer or a template afterwards
    // affects the next send. They have to be declared first.
    std::shared_ptr<DebtReminderService> service
            = std::make_shared<DebtReminderService>(logs, sms, whatsapp, templates);
    CustomerEntity customer;
    bool smsEnabled = true;
};

TEST_F(DebtReminderServiceTest, WhatsappAnswersAndTheirLogRows)
{
    struct Case
    {
        const char *name;
        Answer answer;
        bool success;
        std::optional<SmsLogStatus> status; // none: no row
        std::optional<QString> error;
    };
    const std::vector<Case> cases {
        { "accepted", Answer::yes, true, SmsLogStatus::sent, std::nullopt },
        // Nothing retries a refused message, so its row must not claim it is waiting.
        { "refused",
          Answer::no,
          false,
          SmsLogStatus::failed,
          QStringLiteral("WhatsApp iletim hatası") },
        { "throws", Answer::fails, false, std::nullopt, std::nullopt },
    };
    // The cases share one fixture, so rows and events are cleared first; otherwise the counts
    // below would include the previous case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logs->rows.clear();
        whatsapp->events.clear();
        whatsapp->answer = c.answer;
        test::CapturedLog console;
        EXPECT_EQ(send(QStringLiteral("whatsapp")), (DebtReminderResult { false, c.success }));
        EXPECT_TRUE(sms->sent.empty());

        // Even a sender that throws has been handed the event, so its content is checked for every
        // answer. The assertion stops the test before front() is called on an empty list.
        ASSERT_EQ(whatsapp->events.size(), 1U);
        const Json &event = whatsapp->events.front();
        EXPECT_EQ(event["event_key"], "balance_reminder");
        EXPECT_EQ(event["recipient"], "+905321234567");
        // The parameters carry the same name, amount and business as separate values, next to the
        // finished text in the fallback body.
        EXPECT_EQ(event["parameters"], Json::array({ "Ayşe Işık", "250,75 ₺", "Yıldız Market" }));
        const QString body
                = QStringLiteral("Sayın Ayşe Işık, borcunuz 250,75 ₺.") + kReminderLinkLine;
        EXPECT_EQ(event["fallback_body"].get<QString>(), body);
        // A UUID written with hyphens has 36 characters.
        EXPECT_EQ(event["client_event_id"].get<QString>().size(), 36);

        // A WhatsApp sender that throws leaves no log row, only one console line. This differs
        // from SMS, where a row is kept.
        if (!c.status) {
            EXPECT_TRUE(logs->rows.empty());
            EXPECT_EQ(console
                              .startingWith(QStringLiteral(
                                      "⚠️ DebtReminderService WhatsApp gönderim hatası: "))
                              .size(),
                      1);
            continue;
        }
        ASSERT_EQ(logs->rows.size(), 1U);
        const SmsLogEntry &row = logs->rows.front();
        EXPECT_TRUE(row.id.startsWith(QStringLiteral("wa_")));
        // The "wa_" prefix plus a UUID; SMS rows have the bare UUID, which tells the two channels
        // apart.
        EXPECT_EQ(row.id.size(), 3 + 36);
        EXPECT_EQ(row.phone, QStringLiteral("+905321234567"));
        EXPECT_EQ(row.eventType, QStringLiteral("balance_reminder"));
        EXPECT_EQ(row.message, body);
        EXPECT_EQ(row.status, *c.status);
        EXPECT_EQ(row.createdAt, clock->now());
        // A sending time is set only when the message was accepted.
        EXPECT_EQ(row.sentAt, c.success ? std::optional(clock->now()) : std::nullopt);
        EXPECT_EQ(row.errorMessage, c.error);
        EXPECT_EQ(row.retryCount, 0);
    }
}

TEST_F(DebtReminderServiceTest, SmsAnswersAndTheirLogRows)
{
    struct Case
    {
        const char *name;
        Answer answer;
        bool success;
        SmsLogStatus status;
    };
    // Unlike WhatsApp, each answer leaves a row, so the status is not optional here.
    const std::vector<Case> cases {
        { "sent", Answer::yes, true, SmsLogStatus::sent },
        { "not sent", Answer::no, false, SmsLogStatus::failed },
        // A sender that failed outright queued nothing; the row may not stay pending.
        { "throws", Answer::fails, false, SmsLogStatus::failed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logs->rows.clear();
        sms->sent.clear();
        sms->answer = c.answer;
        test::CapturedLog console;
        EXPECT_EQ(send(QStringLiteral("sms")), (DebtReminderResult { c.success, false }));
        EXPECT_TRUE(whatsapp->events.empty());
        const QString text = QStringLiteral("Yıldız Market: borcunuz 250,75 ₺") + kReminderLinkLine;
        ASSERT_EQ(sms->sent.size(), 1U);
        EXPECT_EQ(sms->sent.front(), std::pair(QStringLiteral("+905321234567"), text));

        ASSERT_EQ(logs->rows.size(), 1U);
        const SmsLogEntry &row = logs->rows.front();
        EXPECT_EQ(row.id.size(), 36);
        EXPECT_EQ(row.message, text);
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.sentAt, c.success ? std::optional(clock->now()) : std::nullopt);
        EXPECT_EQ(row.errorMessage,
                  c.success ? std::nullopt : std::optional(QStringLiteral("SMS iletim hatası")));
        // A refusal is recorded in the row alone; only an exception is also reported on the
        // console.
        EXPECT_EQ(
                console.startingWith(
                               QStringLiteral("⚠️ DebtReminderService SMS gönderim hatası: "))
                        .size(),
                c.answer == Answer::fails ? 1 : 0);
    }
}

TEST_F(DebtReminderServiceTest, BothChannelsTriedInOrderWhateverTheOtherDoes)
{
    // An exception from WhatsApp must not keep the SMS from going out. It writes no row itself, so
    // the single row belongs to the SMS.
    whatsapp->answer = Answer::fails;
    sms->answer = Answer::yes;
    test::CapturedLog console;
    EXPECT_EQ(send(QStringLiteral("both")), (DebtReminderResult { true, false }));
    ASSERT_EQ(logs->rows.size(), 1U);
    EXPECT_EQ(logs->rows.front().status, SmsLogStatus::sent);

    logs->rows.clear();
    // Two refusals leave two rows, and their order shows that WhatsApp is tried first.
    whatsapp->answer = Answer::no;
    sms->answer = Answer::no;
    EXPECT_EQ(send(QStringLiteral("both")), (DebtReminderResult { false, false }));
    ASSERT_EQ(logs->rows.size(), 2U);
    EXPECT_TRUE(logs->rows[0].id.startsWith(QStringLiteral("wa_")));
    EXPECT_FALSE(logs->rows[1].id.startsWith(QStringLiteral("wa_")));

    logs->rows.clear();
    whatsapp->answer = Answer::yes;
    sms->answer = Answer::yes;
    EXPECT_EQ(send(QStringLiteral("both")), (DebtReminderResult { true, true }));
}

TEST_F(DebtReminderServiceTest, NothingGoesOutWithoutATemplateOrForAnUnknownChannel)
{
    // A template of only spaces counts as missing.
    templates->whatsapp = QStringLiteral("   ");
    smsEnabled = false; // the SMS template then does not apply
    EXPECT_EQ(send(QStringLiteral("both")), (DebtReminderResult { false, false }));
    EXPECT_EQ(send(QStringLiteral("email")), (DebtReminderResult { false, false }));
    // Both channels are usable again, so this time the empty channel name alone is what stops the
    // message.
    templates->whatsapp = QStringLiteral("x");
    smsEnabled = true;
    EXPECT_EQ(send(QString()), (DebtReminderResult { false, false }));
    EXPECT_TRUE(whatsapp->events.empty());
    EXPECT_TRUE(sms->sent.empty());
    EXPECT_TRUE(logs->rows.empty());
}

TEST_F(DebtReminderServiceTest, NoLinkLineWithoutALinkOrWhenTheTemplateHasIt)
{
    // Without a link the text ends after the template, with no empty line or placeholder left
    // over.
    EXPECT_EQ(send(QStringLiteral("sms"), std::nullopt), (DebtReminderResult { true, false }));
    EXPECT_EQ(sms->sent.back().second, QStringLiteral("Yıldız Market: borcunuz 250,75 ₺"));
    // The template places the link itself, so it appears once, where the placeholder stood, and no
    // further line is added.
    templates->sms = QStringLiteral("Ödeme: {payment_link}");
    EXPECT_EQ(send(QStringLiteral("sms")), (DebtReminderResult { true, false }));
    EXPECT_EQ(sms->sent.back().second, QStringLiteral("Ödeme: ") + kReminderLink);
}

} // namespace
} // namespace korvane
