/*
 * Follows a sale from the sales engine to the customer: the SMS and WhatsApp messages, the rows in
 * sms_logs and the delivery reports posted to the cloud. The fixture stores the settings first and
 * creates the notification handler last, so that the handler is there before a test sells
 * anything. The sends are not handed back to the seller, so the tests poll the cloud, the SIM log,
 * the database or the preferences until the expected state appears. Further tests cover sends that
 * were interrupted, the reading of log rows and the queueing through the controller.
 */
#include "config/id_shortener.h"
#include "domain/notifications/message_templates.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/notifications/notification_fixture.h"
#include "infrastructure/notifications/sms_cloud_outbox.h"
#include "infrastructure/notifications/sms_log_repository.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "infrastructure/sales/sales_engine.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/network_providers.h"
#include "providers/notifications/debt_reminder_providers.h"
#include "providers/notifications/notification_providers.h"
#include "providers/settings/settings_providers.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Answer = ScriptedSmsPlatform::Answer;

// The program's notification wiring over a real database, the real sales engine and the loopback
// cloud; only the SIM is scripted.
class NotificationFlowTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        // A cloud that did not start ends the set-up here, before any customer or product is
        // added.
        ASSERT_TRUE(cloud.running());
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE YILMAZ"), QStringLiteral("0532 123 45 67"));
        // This customer has no phone, which the first test uses to show that such a sale sends
        // nothing.
        addCustomer(QStringLiteral("c2"), QStringLiteral("ALİ"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Ekmek"));
        build();
    }

    void build()
    {
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                ownDatabase(),
                apiClientProvider.overrideWith([this](Ref &) { return cloud.api; }),
                smsPlatformProvider.overrideWithValue(platform),
                notificationTimerSourceProvider.overrideWithValue(timers),
        });
        auto settings = box->read(settingsRepositoryProvider)->getSettings();
        settings.businessName = QStringLiteral("Çınar Market");
        settings.smsEnabled = true;
        settings.smsTemplate = encodeTemplateEntries(defaultTemplateEntries());
        box->read(settingsRepositoryProvider)->updateSettings(settings);
        // The row was written through the repository, past the holder, so the provider is
        // invalidated to load it again. The wait below keeps a test from selling before the new
        // settings are there.
        box->invalidate(settingsProvider);
        waitForState([&] { return box->read(settingsNotifierProvider)->state().hasValue(); });
        // Read only to bring the handler into being; the result is not needed.
        box->read(smsNotificationHandlerProvider);
    }

    // Delivery reports are posted after the send, by no one awaiting them; they must be through
    // before this test's store and cloud go, or the next test would post them.
    void TearDown() override
    {
        waitForState([] { return SmsCloudOutbox::isIdle() && WhatsappNotificationOutbox::isIdle(); });
        LedgerDatabaseTest::TearDown();
    }

    // The rowid breaks ties, since both messages of one sale may carry the same created_at.
    Rows smsLogs()
    {
        return gateway.rawQuery(QStringLiteral("SELECT * FROM sms_logs ORDER BY created_at, rowid"));
    }

    // Sells two pieces at 50, so the total is 100. With `paid` 0 the sale is all debt, with 40 it
    // is mixed and 60 stays owed, and with 100 nothing is owed and only the sale message follows.
    SaleEntity creditSale(const QString &customer, double paid)
    {
        return engine.service.createSale(QStringLiteral("Kasiyer"), customer, QString(),
                                         { salePiece(QStringLiteral("p1"), 2, 50.0) },
                                         paid > 0 ? QStringLiteral("karma") : QStringLiteral("debt"),
                                         0, paid);
    }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    // Puts `prefs` in place for code that is given no preferences of its own, so it is declared
    // right after them and before anything that sends.
    ScopedPreferences scopedPrefs { prefs };
    NotificationCloud cloud;
    std::shared_ptr<ScriptedSmsPlatform> platform = std::make_shared<ScriptedSmsPlatform>();
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    SalesEngine engine { gatewayRef };
    // Declared last and so destroyed first, while the cloud, platform and timers its overrides use
    // still exist.
    std::unique_ptr<Container> box;
};

// An unpaid sale causes two messages, one for the sale and one for the debt, and each goes out by
// WhatsApp and by SIM. Every accepted SMS also leads to a delivery report, hence two requests at
// each path.
TEST_F(NotificationFlowTest, ACreditSaleReachesTheCustomerOnBothChannels)
{
    platform->answers = { Answer::accept, Answer::accept };
    const SaleEntity sale = creditSale(QStringLiteral("c1"), 0);
    waitForState([&] {
        return cloud.received(kWhatsappPath).size() == 2 && cloud.received(kReportPath).size() == 2;
    });

    const auto events = cloud.received(kWhatsappPath);
    EXPECT_EQ(events[0].body["event_key"], "sale_created");
    EXPECT_EQ(events[1].body["event_key"], "debt_created");
    const QString shortId = IdShortener::toShortId(sale.id);
    EXPECT_EQ(events[0].body["parameters"],
              Json::array({ "AYŞE YILMAZ", shortId, "100,00 ₺", "Çınar Market" }));
    // The third value is the amount owed here, not the total. Both are 100 because nothing was
    // paid; the test that pays 40 sees 60 in this place.
    EXPECT_EQ(events[1].body["parameters"],
              Json::array({ "AYŞE YILMAZ", shortId, "100,00 ₺", "Çınar Market" }));
    // WhatsApp events and log rows keep the phone as it was entered; only the SIM gets the
    // normalised form, +905321234567.
    EXPECT_EQ(events[0].body["recipient"], "0532 123 45 67");
    EXPECT_TRUE(events[0].body["fallback_body"].get<QString>().startsWith(QStringLiteral("🧾 *Alışveriş Fişi*")));
    // The key is built from the event's own id, so posting the same event again carries the same
    // key and the cloud can recognise it.
    for (const auto &event : events)
        EXPECT_EQ(event.key, QStringLiteral("wa-event-") + event.body["client_event_id"].get<QString>());

    ASSERT_EQ(platform->calls.size(), 2u);
    EXPECT_EQ(platform->calls[0].phone, QStringLiteral("+905321234567"));
    EXPECT_EQ(platform->calls[0].message,
              QStringLiteral("Merhaba AYŞE YILMAZ, %1 numaralı satış işleminiz tamamlandı. Toplam: "
                             "100,00 ₺. Çınar Market")
                      .arg(shortId));
    EXPECT_EQ(platform->calls[1].message,
              QStringLiteral("Merhaba AYŞE YILMAZ, %1 numaralı işlem sonrası vadeli tutarınız 100,00 "
                             "₺, güncel bakiyeniz 100,00 ₺. Çınar Market")
                      .arg(shortId));

    // The arrival of the reports says nothing about the rows, so these are polled on their own
    // until both are marked sent. Only then are their fields compared.
    waitForState([&] {
        const Rows rows = smsLogs();
        return rows.size() == 2 && rows[0]["status"] == "sent" && rows[1]["status"] == "sent";
    });
    const Rows rows = smsLogs();
    EXPECT_EQ(rows[0]["event_type"], "sale_created");
    EXPECT_EQ(rows[1]["event_type"], "debt_created");
    EXPECT_EQ(rows[0]["phone"], "0532 123 45 67");
    EXPECT_FALSE(rows[0]["sent_at"].is_null());

    const auto reports = cloud.received(kReportPath);
    for (const auto &report : reports) {
        EXPECT_EQ(report.key, QStringLiteral("sms-local-") + report.body["client_message_id"].get<QString>());
        EXPECT_EQ(report.body["status"], "sent");
    }
    // Both sends counted, though they finished together.
    waitForState([&] { return box->read(settingsRepositoryProvider)->getSettings().smsSentThisMonth == 2; });

    // A customer without a phone hears nothing.
    creditSale(QStringLiteral("c2"), 0);
    // There is no event to wait for when nothing should happen. Running the pending work gives a
    // wrongly started send the chance to show in the counts below.
    processEvents();
    EXPECT_EQ(platform->calls.size(), 2u);
    EXPECT_EQ(smsLogs().size(), 2u);
}

// A save empties the settings holder until it is done; a sale of that moment is still told,
// with the settings loaded last.
TEST_F(NotificationFlowTest, ASaleWhileTheSettingsAreSavedIsNotLost)
{
    // One answer is enough: the sale is paid in full, so no debt message follows.
    platform->answers = { Answer::accept };
    // Puts the holder into the state it has during a save, with no value to read.
    box->read(settingsNotifierProvider)->setState(AsyncValue<Settings>::loading());
    creditSale(QStringLiteral("c1"), 100.0);
    waitForState([&] { return cloud.received(kWhatsappPath).size() == 1 && platform->calls.size() == 1; });
    EXPECT_EQ(cloud.received(kWhatsappPath)[0].body["event_key"], "sale_created");
    // The text ends with the shop's name, which comes from the settings, so the sender did have a
    // record to work with.
    EXPECT_TRUE(platform->calls[0].message.endsWith(QStringLiteral("Çınar Market")));
    // The count lands in the stored row though the holder has no record.
    waitForState([&] { return box->read(settingsRepositoryProvider)->getSettings().smsSentThisMonth == 1; });
}

// The SIM works without the cloud, so both SMS go out at once while the events and the reports of
// those sends stay in the preferences. After a restart they are flushed from there.
TEST_F(NotificationFlowTest, WithTheCloudGoneEverythingWaitsAndGoesOutInOrderAfterwards)
{
    cloud.stop();
    // Two of these are used, one for each message; the third is spare.
    platform->answers = { Answer::accept, Answer::accept, Answer::accept };
    creditSale(QStringLiteral("c1"), 40);
    // Both lists must hold two entries before the cloud returns, otherwise a late post could still
    // be on its way to the stopped process.
    waitForState([&] {
        return prefs->getStringList(QStringLiteral("whatsapp_notification_outbox_v1")).value_or(QStringList()).size() == 2
                && prefs->getStringList(QStringLiteral("sms_cloud_dispatch_outbox_v1")).value_or(QStringList()).size() == 2;
    });
    EXPECT_EQ(platform->calls.size(), 2u);

    cloud.start();
    // start() has made a new client, but the container still holds the old one until its provider
    // is invalidated.
    box->invalidate(apiClientProvider);
    const std::shared_ptr<ApiClient> api = box->read(apiClientProvider);
    // A newly made outbox can send what another one queued, because the queue lives in the
    // preferences. The temporary lasts to the end of the full expression, so it outlives the
    // awaited flush.
    awaitTask(SmsCloudOutbox(api).flush());
    awaitTask(box->read(whatsappNotificationOutboxProvider)->flush());
    const auto events = cloud.received(kWhatsappPath);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].body["event_key"], "sale_created");
    EXPECT_EQ(events[1].body["event_key"], "debt_created");
    // 100 less the 40 paid leaves 60.
    EXPECT_EQ(events[1].body["parameters"][2], "60,00 ₺");
    ASSERT_EQ(cloud.received(kReportPath).size(), 2u);
    EXPECT_TRUE(prefs->getStringList(QStringLiteral("whatsapp_notification_outbox_v1"))->isEmpty());
}

// Rows still marked "sending" are sends that were cut off. Two are resent, one successfully and
// one not, and the third is discarded, after which none counts as interrupted.
TEST_F(NotificationFlowTest, RowsLeftSendingAreResentOrDiscarded)
{
    const auto row = [](const char *id, const char *status, const char *created) {
        SmsLogEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.phone = QStringLiteral("05321234567");
        entry.eventType = QStringLiteral("sale_created");
        entry.message = QStringLiteral("Merhaba ") + entry.id;
        entry.status = smsLogStatusFromValue(QString::fromLatin1(status));
        entry.createdAt = *json::readDateTime(created);
        return entry;
    };
    const std::shared_ptr<ISmsLogRepository> logs = box->read(smsLogRepositoryProvider);
    // Inserted out of order, so the expected a, b, c can only come from sorting by creation time.
    // Row "d" is the oldest but already sent, so it must not be loaded.
    logs->insertLog(row("b", "sending", "2026-12-16T10:00:02.000"));
    logs->insertLog(row("a", "sending", "2026-12-16T10:00:01.000"));
    logs->insertLog(row("c", "sending", "2026-12-16T10:00:03.000"));
    logs->insertLog(row("d", "sent", "2026-12-16T10:00:00.000"));

    const std::shared_ptr<SmsController> controller = box->read(smsControllerProvider);
    QList<SmsLogEntry> interrupted = awaitTask(controller->loadInterruptedLogs());
    QStringList ids;
    for (const SmsLogEntry &entry : interrupted)
        ids << entry.id;
    ASSERT_EQ(ids, QStringList({ "a", "b", "c" }));

    // Row "a" uses the first answer; "b" uses the other three, as a message is tried three times
    // before it counts as failed.
    platform->answers = { Answer::accept, Answer::refuse, Answer::refuse, Answer::refuse };
    QCoro::Task<SmsResendResult> resending = controller->resendInterruptedLogs(interrupted.mid(0, 2));
    // The waits between attempts hang on the manual timers, which move only when told to. Awaiting
    // the task directly would wait for a timer that nobody advances.
    while (!resending.isReady())
        timers->advanceMs(1000);
    EXPECT_EQ(awaitTask(std::move(resending)), (SmsResendResult { 1, 1 }));
    EXPECT_EQ(awaitTask(controller->resendInterruptedLogs({})), SmsResendResult {});
    const Rows rows = smsLogs();
    // Returns the whole row, not just its status; an unknown id gives a null value, which fails
    // the comparisons.
    const auto status = [&](const char *id) {
        for (const Json &r : rows) {
            if (r["id"] == id)
                return r;
        }
        return Json();
    };
    EXPECT_EQ(status("a")["status"], "sent");
    EXPECT_FALSE(status("a")["sent_at"].is_null());
    EXPECT_EQ(status("b")["status"], "failed");
    EXPECT_EQ(status("b")["error_message"], "Resend failed");
    // The failed message "b" is also kept in the SMS queue, so a later queue flush can try it
    // again.
    EXPECT_EQ(prefs->getStringList(QStringLiteral("korvane_sms_queue"))->size(), 1);

    awaitTask(controller->discardInterruptedLogs(interrupted.mid(2)));
    // The rows are sorted by creation time, so the last one is "c", the one just discarded.
    EXPECT_EQ(smsLogs().back()["status"], "cancelled");
    EXPECT_TRUE(awaitTask(controller->loadInterruptedLogs()).isEmpty());
}

// Status texts are matched exactly and with case, so "SENT" or an unknown word reads as pending.
// In a row, the text "3" still gives the number 3, an unreadable sent_at gives no value, and an
// absent event type or creation time is filled in.
TEST(SmsLogEntryRows, ReadTolerantly)
{
    const std::pair<const char *, SmsLogStatus> statuses[] = {
        { "sent", SmsLogStatus::sent }, { "interrupted", SmsLogStatus::interrupted },
        { "SENT", SmsLogStatus::pending }, { "", SmsLogStatus::pending }, { "delivered", SmsLogStatus::pending },
    };
    for (const auto &[text, status] : statuses)
        EXPECT_EQ(smsLogStatusFromValue(QString::fromLatin1(text)), status) << text;
    const SmsLogEntry read = SmsLogEntry::fromMap(
            Json { { "id", "x" }, { "retry_count", "3" }, { "sent_at", "bozuk" }, { "status", "failed" } });
    EXPECT_EQ(read.retryCount, 3);
    EXPECT_EQ(read.eventType, QStringLiteral("unknown"));
    EXPECT_EQ(read.sentAt, std::nullopt);
    EXPECT_TRUE(read.createdAt.isValid());
    EXPECT_EQ(read.toString(), QStringLiteral("SmsLogEntry(x, unknown, failed)"));
    // Writing an entry out and reading it back gives an equal one, including the fields that were
    // filled in while reading.
    EXPECT_EQ(SmsLogEntry::fromMap(read.toMap()), read);
}

// A sender that only keeps what it is given to queue.
class QueueKeepingSms final : public ISmsService
{
public:
    QCoro::Task<bool> sendSms(QString, QString) override { co_return false; }
    void queueSms(const QString &phone, const QString &text) override { queued.append({ phone, text }); }
    QCoro::Task<int> flushQueue() override { co_return 0; }
    QList<std::pair<QString, QString>> queued;
};

// The controller must hand the message to the service the provider gives it, not to one it builds
// itself. The overriding sender keeps the text, so the test can see that it arrived.
TEST(SmsControllerQueue, QueuesThroughWhicheverSenderTheProviderGives)
{
    const auto sms = std::make_shared<QueueKeepingSms>();
    Container box({ smsServiceProvider.overrideWithValue(std::shared_ptr<ISmsService>(sms)) });
    awaitTask(box.read(smsControllerProvider)->queueSms(QStringLiteral("0532 123 45 67"),
                                                        QStringLiteral("Ekstreniz hazır")));
    ASSERT_EQ(sms->queued.size(), 1);
    EXPECT_EQ(sms->queued[0].second, QStringLiteral("Ekstreniz hazır"));
}

} // namespace
} // namespace korvane::test
