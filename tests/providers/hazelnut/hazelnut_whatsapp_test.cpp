// The hazelnut texts go to the cloud's WhatsApp endpoint through the real outbox, against the
// loopback cloud: what the user is told and what is kept for later must match what the cloud
// did with the text.
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "infrastructure/notifications/notification_fixture.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace korvane {
namespace {

using test::awaitTask;
using test::kWhatsappPath;

// The two texts a successful send can show: this one when the cloud queued the text or already had
// it, the next one when the text had to stay in the outbox for a later flush.
const QString kHazelnutWaSent = QStringLiteral("WhatsApp bildirimi Evolution API üzerinden iletildi.");
const QString kHazelnutWaKept = QStringLiteral("WhatsApp bildirimi Evolution API kuyruğuna alındı.");

class HazelnutWhatsappTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(cloud.running()); }

    // Hands back the task without waiting, so a test can act while the cloud is still answering.
    // The callback writes into the fixture's notices, so the fixture has to outlive the task.
    QCoro::Task<bool> send(const QString &phone, QObject *screen)
    {
        return HazelnutReceiptService::sendWhatsApp(
                screen, QStringLiteral("hazelnut_price_cut"), QStringLiteral("Fiyat kesim metni\n"),
                outbox, phone, [this](HazelnutWhatsappNotice notice) { notices.push_back(notice); });
    }
    // Waits up to 15 seconds for the send, with the fixture's own screen as the live one. The
    // default phone is padded with a space on each side, so every plain send() also exercises the
    // trimming.
    bool send(const QString &phone = QStringLiteral(" 05321234567 "))
    {
        return awaitTask(send(phone, &screen), 15000);
    }
    // Counts the texts the outbox has stored by reading its preference key directly. A key that
    // was never written counts as zero.
    qsizetype kept() const
    {
        return prefs->getStringList(QStringLiteral("whatsapp_notification_outbox_v1"))
                .value_or(QStringList())
                .size();
    }

    // The order of these members matters: scopedPrefs and outbox are built from prefs, and outbox
    // also from cloud, so both must come first. The outbox gets a raw pointer to the preferences,
    // which stay valid because members are destroyed in reverse order.
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scopedPrefs { prefs };
    test::NotificationCloud cloud;
    std::shared_ptr<WhatsappNotificationOutbox> outbox
            = std::make_shared<WhatsappNotificationOutbox>(cloud.api, prefs.get());
    QObject screen;
    std::vector<HazelnutWhatsappNotice> notices;
};

TEST_F(HazelnutWhatsappTest, TheEventCarriesATrimmedPhoneAndAnIdOfItsOwn)
{
    ASSERT_TRUE(send());
    ASSERT_TRUE(send());
    const auto calls = cloud.received(kWhatsappPath);
    ASSERT_EQ(calls.size(), 2u);
    // The prefix is followed by a random (version 4) UUID in lower case: the third group starts
    // with 4 and the fourth with 8, 9, a or b.
    const QRegularExpression id(QStringLiteral(
            "^wa_hazelnut_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (const auto &call : calls) {
        const Json &event = call.body;
        EXPECT_TRUE(id.match(json::text(event, "client_event_id")).hasMatch())
                << json::dump(event);
        EXPECT_EQ(json::text(event, "event_key"), QStringLiteral("hazelnut_price_cut"));
        EXPECT_EQ(json::text(event, "recipient"), QStringLiteral("05321234567"));
        // Only the phone is trimmed; the line break that ends the body must arrive unchanged.
        EXPECT_EQ(json::text(event, "fallback_body"), QStringLiteral("Fiyat kesim metni\n"));
        EXPECT_TRUE(parseIsoDateTimeText(json::text(event, "created_at")).has_value());
    }
    // Two texts of one moment are two events: neither replaces the other at the cloud.
    EXPECT_NE(calls[0].body["client_event_id"], calls[1].body["client_event_id"]);
}

// What the cloud answers, what the caller hears, what the user is told, and whether the text
// is kept for the next flush.
struct HazelnutWaAnswerCase
{
    const char *name;
    Json script; // null: the cloud's own answer
    bool answer;
    QString notice;
    HazelnutWhatsappNotice::Tone tone;
    // True for answers that confirm nothing. The text is then stored and posted a second time, so
    // such a case costs two requests instead of one.
    bool keptAndFlushed;
};

TEST_F(HazelnutWhatsappTest, EachAnswerOfTheCloudIsToldForWhatItIs)
{
    const std::vector<HazelnutWaAnswerCase> cases = {
        { "queued", Json(), true, kHazelnutWaSent, HazelnutWhatsappNotice::Tone::success, false },
        { "duplicate", Json { { "status", 200 }, { "body", Json { { "duplicate", true } } } },
          true, kHazelnutWaSent, HazelnutWhatsappNotice::Tone::success, false },
        { "skipped with a reason",
          Json { { "status", 200 },
                 { "body", Json { { "skipped", true }, { "reason", "WhatsApp hesabı bağlı değil" } } } },
          false, QStringLiteral("WhatsApp bildirimi gönderilmedi: WhatsApp hesabı bağlı değil"),
          HazelnutWhatsappNotice::Tone::plain, false },
        { "skipped without a reason",
          Json { { "status", 200 }, { "body", Json { { "skipped", true } } } }, false,
          QStringLiteral("WhatsApp bildirimi gönderilmedi."), HazelnutWhatsappNotice::Tone::plain, false },
        { "all false",
          Json { { "status", 200 },
                 { "body", Json { { "queued", false }, { "duplicate", false }, { "skipped", false } } } },
          true, kHazelnutWaKept, HazelnutWhatsappNotice::Tone::info, true },
        { "not JSON", Json { { "status", 200 }, { "body", "<html>bakım</html>" } }, true, kHazelnutWaKept,
          HazelnutWhatsappNotice::Tone::info, true },
        { "503", Json { { "status", 503 }, { "body", Json { { "error", "down" } } } }, true, kHazelnutWaKept,
          HazelnutWhatsappNotice::Tone::info, true },
    };
    // The cloud's list of received calls keeps growing over the cases, so the expected total is a
    // running sum: four cases with one post and three with two end at 10.
    size_t posts = 0;
    for (const HazelnutWaAnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        // A script serves one request. The retry of a kept text therefore meets the cloud's own
        // answer and can leave the outbox, even after a scripted 503.
        if (!c.script.is_null())
            cloud.script(kWhatsappPath, c.script);
        EXPECT_EQ(send(), c.answer);
        // Exactly one notice per send: the later flush of a kept text must not add a second one
        // for the user.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, c.notice);
        EXPECT_EQ(notices[0].tone, c.tone);
        // The plain tone, used for skipped texts, stays 4 seconds so that the reason can be read;
        // success and info stay 2 seconds.
        EXPECT_EQ(notices[0].durationMs, c.tone == HazelnutWhatsappNotice::Tone::plain ? 4000 : 2000);
        posts += c.keptAndFlushed ? 2 : 1;
        // A kept text goes out again on the flush the send started; a skipped one is not kept.
        EXPECT_TRUE(test::waitUntil([&] { return cloud.received(kWhatsappPath).size() == posts; },
                                    15000));
        // The post can reach the cloud before the outbox has handled its answer and dropped the
        // entry, so the empty store is waited for as well. This also keeps a late flush from
        // running into the next case.
        EXPECT_TRUE(test::waitUntil([&] { return kept() == 0; }, 15000));
    }
}

TEST_F(HazelnutWhatsappTest, NoPhoneSendsNothingAndAGoneScreenHearsNothing)
{
    // Spaces alone count as no phone. The refusal comes before the outbox is involved, so there is
    // neither a request nor a stored text, only the notice.
    EXPECT_FALSE(send(QStringLiteral("   ")));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, QStringLiteral("Müşterinin kayıtlı telefon numarası bulunmuyor."));
    EXPECT_EQ(notices[0].durationMs, 4000);
    EXPECT_TRUE(cloud.received(kWhatsappPath).empty());
    EXPECT_EQ(kept(), 0);

    // The screen closes while the cloud is still answering: the text still goes, quietly.
    notices.clear();
    // The 300 ms delay holds the answer back long enough for the screen to be destroyed while the
    // request is under way.
    cloud.script(kWhatsappPath, Json { { "delay_ms", 300 } });
    // Held by pointer so that the test picks the moment of destruction; the fixture's screen would
    // live until the end of the test.
    auto gone = std::make_unique<QObject>();
    auto sending = send(QStringLiteral("05321234567"), gone.get());
    gone.reset();
    // The task can only be moved, not copied. Its result is still true: losing the screen silences
    // the notice but does not cancel the send.
    EXPECT_TRUE(awaitTask(std::move(sending), 15000));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(cloud.received(kWhatsappPath).size(), 1u);
}

TEST_F(HazelnutWhatsappTest, TheOutboxKeepsItsYesForASkipForItsOtherCallers)
{
    // Every send in this test uses this one id, so the cloud may see repeats of the same event.
    const Json event { { "client_event_id", "gun-sonu-1" },
                       { "event_key", "end_of_day_summary" },
                       { "recipient", "05321234567" } };
    cloud.script(kWhatsappPath, Json { { "status", 200 },
                                       { "body", Json { { "skipped", true }, { "error", "kapalı" } } } });
    // The yes-or-no call folds a skip into true, while the outcome call below reports the same
    // answer as skipped. A caller that has to tell the two apart needs the outcome.
    EXPECT_TRUE(awaitTask(outbox->sendSingleDirectly(event), 15000));
    cloud.script(kWhatsappPath, Json { { "status", 200 },
                                       { "body", Json { { "skipped", true }, { "error", "kapalı" } } } });
    const WhatsappDirectSendOutcome skipped = awaitTask(outbox->sendDirectlyWithOutcome(event), 15000);
    // The reason is taken from "error" here, whereas the skip in the table above carried it under
    // "reason"; both fields have to be understood.
    EXPECT_EQ(skipped, (WhatsappDirectSendOutcome { WhatsappDirectSendOutcome::Status::skipped,
                                                    QStringLiteral("kapalı") }));
    // The cloud's own answer (queued, or a duplicate under the same key) is a delivery.
    EXPECT_TRUE(awaitTask(outbox->sendDirectlyWithOutcome(event), 15000).delivered());
    // With the cloud stopped no answer can arrive. That is a failure with a reason, and here the
    // yes-or-no call does say false, unlike for a skip.
    cloud.stop();
    test::CapturedLog log;
    const WhatsappDirectSendOutcome failed = awaitTask(outbox->sendDirectlyWithOutcome(event), 15000);
    EXPECT_EQ(failed.status, WhatsappDirectSendOutcome::Status::failed);
    EXPECT_FALSE(failed.reason.isEmpty());
    EXPECT_FALSE(awaitTask(outbox->sendSingleDirectly(event), 15000));
}

} // namespace
} // namespace korvane
