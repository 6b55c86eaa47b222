/*
 * Tests the SMS service: how it normalises phones, repeats refused sends, keeps to the monthly
 * limit, and stores its queue and log in the preferences. The fixture's callbacks count the
 * successful sends and collect the delivery reports, while the scripted SIM records each attempt.
 * Waits between attempts run on manual timers, so a test starts a send or flush, advances the
 * timers until the work is done, and only then awaits the result. Services made by one test share
 * the preferences, the SIM and the counters.
 */
#include "infrastructure/notifications/notification_fixture.h"
#include "infrastructure/notifications/sms_service.h"
#include "platform/async/timer_source.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Answer = ScriptedSmsPlatform::Answer;

// Spaces and punctuation are dropped, a leading 00 becomes +, and a leading single 0 gives way to
// +90. A number that already starts with 90 gets only the plus, and a short one such as 12345 gets
// +90 in front. Foreign numbers written with 00 keep their country code, and a blank text gives
// just +90.
TEST(SmsServicePhones, NormalisesToInternationalForm)
{
    const std::pair<const char *, const char *> cases[] = {
        { "0532 123 45 67", "+905321234567" }, { "5321234567", "+905321234567" },
        { "+90 532 123 45 67", "+905321234567" }, { "0090 (532) 123-45-67", "+905321234567" },
        { "905321234567", "+905321234567" },   { "12345", "+9012345" },
        { "0049 30 1234567", "+49301234567" },  { "  ", "+90" },
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(SmsService::normalizePhone(QString::fromUtf8(given)), QString::fromUtf8(expected))
                << given;
}

// The arguments of one delivery report, in the order in which the service passes them to its
// callback.
struct Report
{
    QString recipient, body, status;
    std::optional<QString> error;
    QString id;
};

class SmsServiceTest : public ::testing::Test
{
protected:
    // Makes a new service on each call, as a change of settings would, over the same stored queue.
    // Passing nullopt gives a service without configuration. The callbacks write into the fixture,
    // so a service must not outlive it.
    std::shared_ptr<SmsService> service(std::optional<SmsConfig> config = SmsConfig {})
    {
        return std::make_shared<SmsService>(
                config, platform,
                [this]() -> QCoro::Task<> {
                    ++counted;
                    co_return;
                },
                [this](QString recipient, QString body, QString status, std::optional<QString> error,
                       QString id) { reports.push_back({ recipient, body, status, error, id }); },
                prefs.get(), timersOwned);
    }

    // Sends and moves the timers on until the send ends; the seconds it waited.
    std::pair<bool, qint64> send(const std::shared_ptr<SmsService> &sender)
    {
        const qint64 start = timers.elapsedMs();
        QCoro::Task<bool> sending = sender->sendSms(QStringLiteral("0532 123 45 67"), QStringLiteral("Merhaba"));
        // Ten steps of a second are more than the six seconds a send can wait. The bound keeps a
        // timer that is set again and again from hanging the test.
        for (int i = 0; i < 10 && timers.pendingCount() > 0; ++i)
            timers.advanceMs(1000);
        return { awaitTask(std::move(sending), 1000), (timers.elapsedMs() - start) / 1000 };
    }

    // Reads the stored list directly and needs each entry to be valid JSON, so it is used after
    // the service has cleaned out unreadable ones.
    QList<Json> stored(const char *key)
    {
        QList<Json> items;
        for (const QString &text : prefs->getStringList(QString::fromLatin1(key)).value_or(QStringList()))
            items << *json::parse(text.toUtf8());
        return items;
    }

    // Fixed in December, which makes 12 the current month and 11 a past one in the monthly limit
    // test.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    // Built on the same clock, so it is declared after it.
    std::shared_ptr<ManualTimerSource> timersOwned = std::make_shared<ManualTimerSource>(clock);
    ManualTimerSource &timers = *timersOwned;
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<ScriptedSmsPlatform> platform = std::make_shared<ScriptedSmsPlatform>();
    std::vector<Report> reports;
    int counted = 0;
};

// A message is tried at most three times, with 2 s before the second attempt and 4 s before the
// third, 6 s in all. No answer and a thrown error are treated like a refusal.
TEST_F(SmsServiceTest, SimAttemptsWaitTwoThenFourSeconds)
{
    struct Case
    {
        const char *name;
        std::deque<Answer> answers;
        bool sent;
        qint64 waited;
        size_t attempts;
    };
    const Case cases[] = {
        { "accepted at once", { Answer::accept }, true, 0, 1 },
        { "refused twice, then accepted", { Answer::refuse, Answer::none, Answer::accept }, true, 6, 3 },
        { "never accepted", { Answer::refuse, Answer::fail, Answer::none }, false, 6, 3 },
    };
    for (const Case &c : cases) {
        // One fixture serves all the cases, so the script, the records and the stored lists are
        // reset for each.
        platform->answers = c.answers;
        platform->calls.clear();
        reports.clear();
        counted = 0;
        prefs->clear();
        const auto [sent, waited] = send(service());
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(waited, c.waited) << c.name;
        EXPECT_EQ(platform->calls.size(), c.attempts) << c.name;
        EXPECT_EQ(counted, c.sent ? 1 : 0) << c.name;
        // There is one report for each message, not for each attempt, and the send counter moves
        // only on success.
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].status, c.sent ? QStringLiteral("sent") : QStringLiteral("failed"));
        EXPECT_EQ(reports[0].error, c.sent ? std::nullopt : std::optional(SmsService::kCarrierFailure));
        EXPECT_EQ(reports[0].recipient, QStringLiteral("+905321234567"));
        QList<Json> log = stored("korvane_sms_log");
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0]["success"], c.sent);
        // The log entry and the report share the id, so the two can be matched.
        EXPECT_EQ(log[0]["id"].get<QString>(), reports[0].id);
        // A message that could not be sent is queued for a later flush.
        EXPECT_EQ(stored("korvane_sms_queue").size(), c.sent ? 0 : 1) << c.name;
    }
    EXPECT_EQ(platform->calls.back().phone, QStringLiteral("+905321234567"));
    // The default configuration names no SIM card, so none is passed on to the platform.
    EXPECT_EQ(platform->calls.back().subscriptionId, std::nullopt);
}

TEST_F(SmsServiceTest, TheMonthlyLimitCountsOnlyThisMonth)
{
    Settings settings(QStringLiteral("D"), QString(), QString());
    settings.smsEnabled = true;
    settings.smsMonthlyLimit = 100;
    settings.smsSentThisMonth = 100;
    settings.smsSimSubscriptionId = 7;
    // The same month as the fixture's clock, so the 100 messages already sent count and the limit
    // of 100 is reached.
    settings.smsLimitResetMonth = 12;
    const std::optional<SmsConfig> full = SmsConfig::fromSettings(settings);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->sentThisMonth, 100);
    // The SIM would accept, so the failed send and the empty call log show that the limit is
    // checked before the SIM is used. There is no wait either, as retrying could not help.
    platform->answers = { Answer::accept };
    EXPECT_EQ(send(service(full)), std::make_pair(false, qint64(0)));
    EXPECT_TRUE(platform->calls.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error, SmsService::kLimitReached);
    // Over the limit, the message is not lost but waits in the queue as pending.
    EXPECT_EQ(stored("korvane_sms_queue").size(), 1);
    EXPECT_EQ(stored("korvane_sms_queue")[0]["status"], "pending");

    // The stored count belongs to November, so in December it is read as 0. The send then uses the
    // answer left over from before, through the SIM card named in the settings.
    settings.smsLimitResetMonth = 11;
    const std::optional<SmsConfig> lastMonth = SmsConfig::fromSettings(settings);
    EXPECT_EQ(lastMonth->sentThisMonth, 0);
    EXPECT_EQ(send(service(lastMonth)).first, true);
    EXPECT_EQ(platform->calls.back().subscriptionId, 7);

    settings.smsMonthlyLimit = 0;
    EXPECT_EQ(send(service(SmsConfig::fromSettings(settings))).first, false);
    settings.smsEnabled = false;
    // With SMS switched off there is no configuration at all, and a service without one neither
    // sends nor reports.
    EXPECT_EQ(SmsConfig::fromSettings(settings), std::nullopt);
    reports.clear();
    EXPECT_EQ(send(service(std::nullopt)).first, false);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SmsServiceTest, TheQueueAndTheLogKeepTheirNewestAndSkipUnreadableEntries)
{
    // The first entry is broken JSON and the second lacks a phone and a message. Both vanish when
    // the queue is next written.
    QStringList queue { QStringLiteral("{broken"), QStringLiteral("{\"id\":\"x\"}") };
    // These are "q0" to "q498". With "bir" the queue reaches its 500 entries.
    for (int i = 0; i < 499; ++i)
        queue << QString::fromStdString(json::dump(
                Json { { "id", QStringLiteral("q%1").arg(i) }, { "phone", "+90" }, { "message", "m" },
                       { "createdAt", "2026-12-01T10:00:00.000" } }));
    prefs->setStringList(QStringLiteral("korvane_sms_queue"), queue);
    QStringList log;
    for (int i = 0; i < 200; ++i)
        log << QStringLiteral("{\"id\":\"l%1\"}").arg(i);
    prefs->setStringList(QStringLiteral("korvane_sms_log"), log);

    const std::shared_ptr<SmsService> sender = service();
    sender->queueSms(QStringLiteral("5321234567"), QStringLiteral("bir"));
    // The script is empty, so the SIM refuses every attempt and the message is queued as the
    // 501st. "q0" drops out, "bir" stands at index 498 and the new message at 499. Its log entry
    // pushes out "l0" in the same way.
    EXPECT_EQ(send(sender).first, false);
    QList<Json> kept = stored("korvane_sms_queue");
    ASSERT_EQ(kept.size(), 500);
    EXPECT_EQ(kept[0]["id"], "q1");
    EXPECT_EQ(kept[498]["message"], "bir");
    EXPECT_EQ(kept[499]["retryCount"], 0);
    QList<Json> logged = stored("korvane_sms_log");
    EXPECT_EQ(logged.size(), 200);
    EXPECT_EQ(logged[0]["id"], "l1");
}

TEST_F(SmsServiceTest, PermissionsAndCards)
{
    const std::shared_ptr<SmsService> sender = service();
    EXPECT_TRUE(sender->hasSimPermissions());
    EXPECT_TRUE(awaitTask(sender->requestSimPermissions()));
    // The same service gives the new answer, so permission is asked of the platform each time and
    // not remembered.
    platform->permitted = false;
    EXPECT_FALSE(sender->hasSimPermissions());
    EXPECT_FALSE(awaitTask(sender->requestSimPermissions()));
    EXPECT_EQ(awaitTask(sender->getSimCards())->size(), 1);

    // Without a SIM channel there are no permissions, and the card list is an empty optional
    // rather than an empty list. The callbacks may be null here, since nothing is sent.
    const auto desktop = std::make_shared<SmsService>(SmsConfig {}, std::make_shared<UnavailableSmsPlatform>(),
                                                      nullptr, nullptr, prefs.get(), timersOwned);
    EXPECT_FALSE(desktop->hasSimPermissions());
    EXPECT_FALSE(desktop->isAndroid());
    EXPECT_EQ(awaitTask(desktop->getSimCards()), std::nullopt);
}

// Flushes and moves the timers on until the flush ends; the number sent.
int smsServiceTestFlush(ManualTimerSource &timers, QCoro::Task<int> flushing)
{
    // Suits flushes that have a timer pending until they are done; the loop ends as soon as none
    // is left.
    for (int i = 0; i < 20 && timers.pendingCount() > 0; ++i)
        timers.advanceMs(1000);
    return awaitTask(std::move(flushing), 1000);
}

TEST_F(SmsServiceTest, QueueFlushSendsOldestFirstAndStopsAtTheFirstThatDoesNotGo)
{
    const std::shared_ptr<SmsService> sender = service();
    for (const char *text : { "bir", "iki", "üç" })
        sender->queueSms(QStringLiteral("0532 123 45 67"), QString::fromUtf8(text));
    // The first goes; the second meets a dead SIM three times and stays, the third waits.
    platform->answers = { Answer::accept, Answer::refuse, Answer::refuse, Answer::refuse };
    QCoro::Task<int> flushing = sender->flushQueue();
    // Between the first message and the first refusal of the second there may be no timer pending,
    // so the loop also runs on until all four attempts were made.
    for (int i = 0; i < 20 && (timers.pendingCount() > 0 || platform->calls.size() < 4); ++i)
        timers.advanceMs(1000);
    EXPECT_EQ(awaitTask(std::move(flushing), 1000), 1);
    QList<Json> kept = stored("korvane_sms_queue");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0]["message"], "iki");
    // The count goes up by one for the failed flush, not for each of its three attempts. The third
    // message was not tried, so it stays at 0.
    EXPECT_EQ(kept[0]["retryCount"], 1);
    EXPECT_EQ(kept[1]["message"], "üç");
    EXPECT_EQ(kept[1]["retryCount"], 0);
    // Two reports for three messages: the one behind the failure has none yet.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].status, "sent");
    EXPECT_EQ(reports[1].error, SmsService::kCarrierFailure);
    EXPECT_EQ(counted, 1);

    // The next flush starts with the message that failed before, so the order in which they were
    // queued is kept.
    platform->answers = { Answer::accept, Answer::accept };
    EXPECT_EQ(smsServiceTestFlush(timers, sender->flushQueue()), 2);
    EXPECT_TRUE(stored("korvane_sms_queue").isEmpty());
    ASSERT_EQ(platform->calls.size(), 6u);
    EXPECT_EQ(platform->calls[4].message, "iki");
    EXPECT_EQ(platform->calls[5].message, "üç");
    EXPECT_EQ(platform->calls[5].phone, "+905321234567");
}

// With a limit of 2 and one message already sent, the flush may send one more. What it cannot
// send, and what is queued while it runs, must still be in the queue afterwards.
TEST_F(SmsServiceTest, QueueFlushKeepsTheMonthlyLimitAndAMessageQueuedMeanwhile)
{
    SmsConfig limited;
    limited.monthlyLimit = 2;
    limited.sentThisMonth = 1;
    const std::shared_ptr<SmsService> sender = service(limited);
    sender->queueSms(QStringLiteral("5321234567"), QStringLiteral("bir"));
    sender->queueSms(QStringLiteral("5321234567"), QStringLiteral("iki"));
    // The SIM would take both messages, so only the limit can hold back the second.
    platform->answers = { Answer::accept, Answer::accept };
    QCoro::Task<int> flushing = sender->flushQueue();
    // Added while the flush is under way. It would be lost if the flush wrote back the list it had
    // read at the start.
    sender->queueSms(QStringLiteral("5321234567"), QStringLiteral("üç"));
    // One more fits this month; the service counts its own sends, not only the settings'.
    EXPECT_EQ(smsServiceTestFlush(timers, std::move(flushing)), 1);
    QList<Json> kept = stored("korvane_sms_queue");
    ASSERT_EQ(kept.size(), 2);
    // "iki" met the limit, as 1 from the settings and 1 sent by this flush make 2; "üç" was queued
    // behind it.
    EXPECT_EQ(kept[0]["message"], "iki");
    EXPECT_EQ(kept[1]["message"], "üç");
    EXPECT_EQ(reports.back().error, SmsService::kLimitReached);
}

TEST_F(SmsServiceTest, QueueFlushAskedForWhileOneRunsSendsEachMessageOnce)
{
    const std::shared_ptr<SmsService> first = service();
    first->queueSms(QStringLiteral("5321234567"), QStringLiteral("bir"));
    first->queueSms(QStringLiteral("5321234567"), QStringLiteral("iki"));
    // The first attempt is refused, so the first flush waits 2 s with both still queued; the
    // settings change meanwhile and the new service is asked to flush.
    platform->answers = { Answer::refuse, Answer::accept, Answer::accept };
    QCoro::Task<int> flushing = first->flushQueue();
    const std::shared_ptr<SmsService> second = service();
    // Returns 0 at once although two messages are queued. The running flush belongs to another
    // service object, so the check for one must reach across services.
    EXPECT_EQ(awaitTask(second->flushQueue(), 1000), 0);
    EXPECT_EQ(smsServiceTestFlush(timers, std::move(flushing)), 2);
    EXPECT_TRUE(stored("korvane_sms_queue").isEmpty());
    // Three attempts for two messages: "bir" refused, "bir" accepted and "iki" accepted.
    ASSERT_EQ(platform->calls.size(), 3u);
    EXPECT_EQ(platform->calls[1].message, "bir");
    EXPECT_EQ(platform->calls[2].message, "iki");
}

// Messages can be queued without a configuration, but a flush leaves them where they are and does
// not touch the SIM, so they can go out once SMS is set up.
TEST_F(SmsServiceTest, QueueFlushWithoutConfigurationSendsNothing)
{
    const std::shared_ptr<SmsService> off = service(std::nullopt);
    off->queueSms(QStringLiteral("5321234567"), QStringLiteral("bir"));
    EXPECT_EQ(awaitTask(off->flushQueue(), 1000), 0);
    EXPECT_TRUE(platform->calls.empty());
    EXPECT_EQ(stored("korvane_sms_queue").size(), 1);
}

} // namespace
} // namespace korvane::test
