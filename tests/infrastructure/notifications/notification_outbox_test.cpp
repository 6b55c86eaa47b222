/*
 * Tests the two outboxes, one for WhatsApp events and one for SMS delivery reports, that hold
 * their entries as JSON texts in the preferences until the cloud has taken them. A test enqueues
 * entries, scripts the cloud's next answers, flushes, and then compares the requests received with
 * the ids still stored. The queue belongs to the preferences and not to the outbox object, so
 * several outboxes can work on one queue and a test can rewrite it behind their back. Flushes post
 * the oldest entry first and return how many were accepted.
 */
#include "infrastructure/notifications/notification_fixture.h"
#include "infrastructure/notifications/sms_cloud_outbox.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// Only the id and the event key vary. The id is what a repeated event is recognised by, and the
// key decides whether a purge of debt reminders removes it.
Json waEvent(const QString &id, const char *key = "sale_created")
{
    return Json { { "client_event_id", id },
                  { "event_key", key },
                  { "recipient", "05321234567" },
                  { "parameters", Json::array({ "Ali" }) },
                  { "fallback_body", "Merhaba" } };
}

QStringList waIds(const std::vector<NotificationCloud::Received> &calls)
{
    QStringList ids;
    for (const auto &call : calls)
        ids << call.body["client_event_id"].get<QString>();
    return ids;
}

// Reads the preference directly, so the outbox's own reading is not relied on. An absent list
// counts as empty. Each entry must be valid JSON, so call this only after an enqueue has cleared
// out unreadable ones.
QStringList storedIds(Preferences &prefs, const char *key, const char *idKey)
{
    QStringList ids;
    for (const QString &text : prefs.getStringList(QString::fromLatin1(key)).value_or(QStringList()))
        ids << json::text(*json::parse(text.toUtf8()), idKey);
    return ids;
}

class NotificationOutboxTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(cloud.running()); }

    QStringList queuedEvents()
    {
        return storedIds(*prefs, "whatsapp_notification_outbox_v1", "client_event_id");
    }
    QStringList queuedReports()
    {
        return storedIds(*prefs, "sms_cloud_dispatch_outbox_v1", "client_message_id");
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock { clock };
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scopedPrefs { prefs };
    NotificationCloud cloud;
    // Both outboxes take the raw preferences pointer and the cloud's client, so they are declared
    // after these and destroyed before them.
    WhatsappNotificationOutbox whatsapp { cloud.api, prefs.get() };
    SmsCloudOutbox reports { cloud.api, prefs.get() };
};

TEST_F(NotificationOutboxTest, WhatsappEventsGoOutOldestFirstUnderTheirKeys)
{
    // The second "a" replaces the first and goes to the end: a, b becomes b, a, and then b, a, c.
    for (const char *id : { "a", "b", "a", "c" })
        awaitTask(whatsapp.enqueue(waEvent(QString::fromLatin1(id))));
    EXPECT_EQ(queuedEvents(), QStringList({ "b", "a", "c" }));

    // This answer meets the first request, "b". A skipped event leaves the queue but is not
    // counted, so three posts give a result of 2.
    cloud.script(kWhatsappPath, Json { { "status", 200 }, { "body", Json { { "skipped", true } } } });
    EXPECT_EQ(awaitTask(whatsapp.flush()), 2);
    const auto calls = cloud.received(kWhatsappPath);
    EXPECT_EQ(waIds(calls), QStringList({ "b", "a", "c" }));
    for (const auto &call : calls)
        EXPECT_EQ(call.key, QStringLiteral("wa-event-") + call.body["client_event_id"].get<QString>());
    EXPECT_TRUE(queuedEvents().isEmpty());
    // The double has seen "a" already: a duplicate still counts.
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("a"))));
    EXPECT_EQ(awaitTask(whatsapp.flush()), 1);
}

TEST_F(NotificationOutboxTest, WhatsappRefusalsForGoodAreDroppedOthersWait)
{
    for (const char *id : { "e1", "e2", "e3" })
        awaitTask(whatsapp.enqueue(waEvent(QString::fromLatin1(id))));
    CapturedLog log;
    // The 422 goes to "e1", which is dropped because repeating it would not help. The 503 goes to
    // "e2" and ends the flush, so "e3" is not tried and the order is kept.
    cloud.script(kWhatsappPath, Json { { "status", 422 }, { "body", Json { { "error", "bad" } } } });
    cloud.script(kWhatsappPath, Json { { "status", 503 }, { "body", Json { { "error", "down" } } } });
    EXPECT_EQ(awaitTask(whatsapp.flush()), 0);
    EXPECT_EQ(queuedEvents(), QStringList({ "e2", "e3" }));
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("WhatsApp bildirimi kalıcı olarak işlenemez (422); kuyruktan kaldırıldı: ")).size(), 1);

    // A 200 alone is not enough: with "queued" false the event was not taken, so "e2" stays at the
    // head and the flush stops again.
    cloud.script(kWhatsappPath, Json { { "status", 200 },
                                       { "body", Json { { "queued", false }, { "reason", "bot kapalı" } } } });
    EXPECT_EQ(awaitTask(whatsapp.flush()), 0);
    EXPECT_EQ(queuedEvents(), QStringList({ "e2", "e3" }));
    EXPECT_EQ(awaitTask(whatsapp.flush()), 2);
    // "e2" was posted three times: for the 503, for the answer that did not queue it, and for the
    // one that did.
    EXPECT_EQ(waIds(cloud.received(kWhatsappPath)), QStringList({ "e1", "e2", "e2", "e2", "e3" }));
}

TEST_F(NotificationOutboxTest, AFailingWhatsappFlushLogsOnceAMinute)
{
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("x"))));
    CapturedLog log;
    // Moves the clock, lets one flush fail and returns the number of such log lines so far, not
    // just those of this flush. The event stays queued after each 503, so every call has something
    // to post.
    const auto flushAfter = [&](qint64 seconds) {
        clock->advanceMs(seconds * 1000);
        cloud.script(kWhatsappPath, Json { { "status", 503 }, { "body", Json::object() } });
        awaitTask(whatsapp.flush());
        return CapturedLog::startingWith(
                       QStringLiteral("WhatsApp bildirimi gönderilemedi; kuyrukta tutuluyor: "))
                .size();
    };
    // The first failure is logged. Ten seconds later the line is held back, and 60 seconds after
    // that, 70 since the logged one, it is written again.
    EXPECT_EQ(flushAfter(0), 1);
    EXPECT_EQ(flushAfter(10), 1);
    EXPECT_EQ(flushAfter(60), 2);
    cloud.script(kWhatsappPath, Json { { "status", 200 },
                                       { "body", Json { { "queued", false }, { "reason", "bot kapalı" } } } });
    // Another 61 seconds pass the minute once more, so the line with the cloud's reason is not
    // held back.
    clock->advanceMs(61000);
    awaitTask(whatsapp.flush());
    EXPECT_TRUE(CapturedLog::lines().last().contains(QStringLiteral("WhatsApp bildirimi kuyruğa alınmadı: bot kapalı")))
            << CapturedLog::lines().last();
}

TEST_F(NotificationOutboxTest, TwoOutboxesNeverPostOneEventTwice)
{
    WhatsappNotificationOutbox other { cloud.api, prefs.get() };
    for (int i = 0; i < 6; ++i)
        awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("ev%1").arg(i))));
    // Neither flush is awaited yet, so both are under way over the same stored queue when "late"
    // is added.
    QCoro::Task<int> first = whatsapp.flush();
    QCoro::Task<int> second = other.flush();
    awaitTask(other.enqueue(waEvent(QStringLiteral("late"))));
    const int sent = awaitTask(std::move(first)) + awaitTask(std::move(second));
    // Which flush takes "late" is not fixed, and it may be left for a third one. Only the sum is:
    // six events plus the late one make 7.
    EXPECT_EQ(sent + awaitTask(whatsapp.flush()), 7);
    EXPECT_EQ(waIds(cloud.received(kWhatsappPath)),
              QStringList({ "ev0", "ev1", "ev2", "ev3", "ev4", "ev5", "late" }));
}

// Checks how many entries each queue keeps, 500 events and 1000 reports, and that the oldest give
// way to new ones. It also checks that a purge removes both kinds of debt reminder and nothing
// else.
TEST_F(NotificationOutboxTest, CapsPurgeAndUnreadableEntries)
{
    // The first entry is not JSON and the second has no client_event_id; neither can be sent, and
    // the next enqueue removes both.
    QStringList stored { QStringLiteral("not json"), QStringLiteral("{\"event_key\":\"x\"}") };
    for (int i = 0; i < 500; ++i)
        stored << QString::fromStdString(json::dump(waEvent(QStringLiteral("w%1").arg(i))));
    prefs->setStringList(QStringLiteral("whatsapp_notification_outbox_v1"), stored);
    // Without the two unreadable entries there are 500, and the new one makes 501, so "w0" is
    // dropped and "w1" comes first.
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("newest"), "balance_reminder")));
    QStringList ids = queuedEvents();
    EXPECT_EQ(ids.size(), 500);
    EXPECT_EQ(ids.first(), QStringLiteral("w1"));
    EXPECT_EQ(ids.last(), QStringLiteral("newest"));
    // This enqueue pushes out "w1" as well. The queue then holds "w2" to "w499" and the two
    // reminders, and the purge leaves the 498 events.
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("bulk"), "bulk_debt_reminder")));
    awaitTask(whatsapp.purgeDebtReminders());
    ids = queuedEvents();
    EXPECT_EQ(ids.size(), 498);
    EXPECT_FALSE(ids.contains(QStringLiteral("newest")) || ids.contains(QStringLiteral("bulk")));

    QStringList storedReports;
    for (int i = 0; i < 1000; ++i)
        storedReports << QString::fromStdString(json::dump(SmsCloudOutbox::report(
                QStringLiteral("+905321234567"), QStringLiteral("m"), QStringLiteral("sent"),
                std::nullopt, QStringLiteral("r%1").arg(i))));
    prefs->setStringList(QStringLiteral("sms_cloud_dispatch_outbox_v1"), storedReports);
    // The 1001st report pushes out "r0".
    awaitTask(reports.enqueue(SmsCloudOutbox::report(QStringLiteral("+905321234567"), QStringLiteral("m"),
                                                     QStringLiteral("sent"), std::nullopt,
                                                     QStringLiteral("r1000"))));
    const QStringList reportIds = queuedReports();
    EXPECT_EQ(reportIds.size(), 1000);
    EXPECT_EQ(reportIds.first(), QStringLiteral("r1"));
}

TEST_F(NotificationOutboxTest, AnEnqueueReadsTheQueueAsItNowIsWhoeverWroteIt)
{
    const QString key = QStringLiteral("whatsapp_notification_outbox_v1");
    // Gives an event in the form in which the queue stores it, to play another writer.
    const auto text = [](const QString &id) {
        return QString::fromStdString(json::dump(waEvent(id)));
    };
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("a"))));
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("b"))));
    // Sent again: it moves to the end instead of being queued twice.
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("a"))));
    EXPECT_EQ(queuedEvents(), (QStringList { u"b"_s, u"a"_s }));
    // Another writer (a flush, an older version) changed the list in between.
    prefs->setStringList(
            key,
            { QStringLiteral("not json"), text(QStringLiteral("c")), text(QStringLiteral("b")) });
    // The list is read afresh: "a" does not come back from an earlier state, the unreadable entry
    // goes, and "b" moves behind "c".
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("b"))));
    EXPECT_EQ(queuedEvents(), (QStringList { u"c"_s, u"b"_s }));
    // A second outbox on other preferences keeps its own queue.
    InMemoryPreferences other;
    WhatsappNotificationOutbox elsewhere(cloud.api, &other);
    awaitTask(elsewhere.enqueue(waEvent(QStringLiteral("d"))));
    EXPECT_EQ(storedIds(other, "whatsapp_notification_outbox_v1", "client_event_id"),
              QStringList { u"d"_s });
    // The "d" queued on the other preferences must not turn up here, even though both outboxes use
    // the same key.
    awaitTask(whatsapp.enqueue(waEvent(QStringLiteral("e"))));
    EXPECT_EQ(queuedEvents(), (QStringList { u"c"_s, u"b"_s, u"e"_s }));
}

TEST_F(NotificationOutboxTest, ReportsGoOutInOrderARefusedOneNoLongerBlocksTheRest)
{
    const auto report = [](const char *id, const char *status, std::optional<QString> error) {
        return SmsCloudOutbox::report(QStringLiteral("+905321234567"), QStringLiteral("Merhaba"),
                                      QString::fromLatin1(status), error, QString::fromLatin1(id));
    };
    awaitTask(reports.enqueue(report("m1", "sent", std::nullopt)));
    awaitTask(reports.enqueue(report("m2", "failed", QStringLiteral("Aylık SMS limiti aşıldı."))));
    // As with events, a report queued again moves to the end, which gives m2, m1, m3.
    awaitTask(reports.enqueue(report("m1", "sent", std::nullopt)));
    awaitTask(reports.enqueue(report("m3", "sent", std::nullopt)));
    EXPECT_EQ(queuedReports(), QStringList({ "m2", "m1", "m3" }));

    // The 503 meets "m2" at the head and stops the flush, so nothing is sent and all three reports
    // wait.
    cloud.script(kReportPath, Json { { "status", 503 }, { "body", Json::object() } });
    EXPECT_EQ(awaitTask(reports.flush()), 0);
    EXPECT_EQ(queuedReports(), QStringList({ "m2", "m1", "m3" }));

    CapturedLog log;
    // The 400 is final for "m2" alone: it is dropped with one log line, and the same flush goes on
    // to send "m1" and "m3", hence 2.
    cloud.script(kReportPath, Json { { "status", 400 }, { "body", Json { { "error", "bad" } } } });
    EXPECT_EQ(awaitTask(reports.flush()), 2);
    EXPECT_TRUE(queuedReports().isEmpty());
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("SMS teslim raporu kalıcı olarak işlenemez (400)")).size(), 1);

    const auto calls = cloud.received(kReportPath);
    // Two requests were for "m2", one in each flush, and one each for "m1" and "m3".
    ASSERT_EQ(calls.size(), 4u);
    QStringList keys;
    for (const auto &call : calls)
        keys << call.key;
    EXPECT_EQ(keys, QStringList({ "sms-local-m2", "sms-local-m2", "sms-local-m1", "sms-local-m3" }));
    // The second request is the repeated "m2", which still carries its error text. A report
    // without an error sends an explicit null instead.
    EXPECT_EQ(calls[1].body["error_message"], "Aylık SMS limiti aşıldı.");
    EXPECT_EQ(calls[2].body["channel"], "sms");
    EXPECT_TRUE(calls[2].body["error_message"].is_null());
    // The closing Z marks the time as UTC.
    EXPECT_TRUE(calls[2].body["created_at"].get<QString>().endsWith(QLatin1Char('Z')));
}

} // namespace
} // namespace korvane::test
