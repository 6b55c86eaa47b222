/*
 * Checks the end-of-day summary in two stages: first the text built from a report, compared with
 * golden files, then its delivery through an outbox to a cloud double running as a separate
 * process. In the delivery tests one client carries the event while a second one drives the
 * double's control endpoints, scripting answers and reading back what arrived. Shares land in a
 * recording sharer, so each outcome can be matched against both routes. A script has to be posted
 * before the send it is meant to affect.
 */
#include "domain/models/settings.h"
#include "domain/services/end_of_day_summary.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "platform/shell/recording_file_sharer.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/cloud_owner_sign_in.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

QString summaryGolden(const char *name)
{
    // The macro and the path are adjacent string literals joined at compile time, so the macro
    // must expand to a quoted literal.
    QFile file(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/day_report/golden/")
               + QLatin1String(name));
    // A failed open does not stop the test: the function goes on to return an empty string, and
    // the caller's comparison then fails as well. Without the Text flag, line endings are compared
    // exactly as stored.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// A day with every optional block: a count short by 12.50 and delivered and pending orders.
EndOfDayReport summaryDay()
{
    EndOfDayReport report;
    report.totalRevenue = 1500;
    report.totalDiscount = 100;
    report.totalRefunds = 50;
    report.paymentLines = { { QStringLiteral("Nakit Satış"), 2, 300, {} },
                            { QStringLiteral("Kredi Kartı"), 1, 1234.5, {} },
                            { QStringLiteral("Vadeli (Veresiye)"), 1, 250, {} } };
    // Expected cash is 200 + 300 + 100 + 50 - 30 - 20 = 600, and 587.5 counted gives the 12.50
    // shortage. Changing any of these figures means updating the golden file.
    CashFlowSummary &cash = report.cashFlow;
    cash.openingCash = 200;
    cash.cashSales = 300;
    cash.orderDepositCash = 100;
    cash.collectionCash = 50;
    cash.cashRefunds = 30;
    cash.totalExpenses = 20;
    cash.countedCash = 587.5;
    report.orderBreakdown.deliveredCount = 1;
    report.orderBreakdown.pendingCount = 3;
    return report;
}

// Fixed values keep the golden text independent of the clock. The opening time falls on the
// morning after the summarised day, so the two dates cannot be swapped unnoticed.
const QDate kSummaryDate(2024, 5, 13);
const QDateTime kSummaryOpened(QDate(2024, 5, 14), QTime(9, 5));

TEST(DaySummaryText, MatchesTheGoldenFiles)
{
    Settings settings(QStringLiteral("Çınar Market"), QStringLiteral("5321234567"), {});
    const EndOfDaySummary full
            = EndOfDaySummary::build(summaryDay(), kSummaryDate, kSummaryOpened, settings);
    EXPECT_EQ(full.text, summaryGolden("whatsapp_day_summary.txt"));
    // U+FE0F is an invisible variation selector, so its loss would be hard to spot in a golden
    // file diff; this pins it explicitly.
    EXPECT_TRUE(full.text.contains(QString::fromUtf8("\u25AB\uFE0F Sabah")));
    EXPECT_TRUE(full.text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(full.recipient, u"5321234567");
    EXPECT_EQ(full.shareSubject(), QStringLiteral("Gün Sonu Kasa Raporu — Çınar Market"));

    // No settings, no count, no orders, no card or credit line; counted equal to expected.
    EndOfDayReport bare;
    bare.totalRefunds = 12;
    const EndOfDaySummary plain
            = EndOfDaySummary::build(bare, kSummaryDate, kSummaryOpened, std::nullopt);
    EXPECT_EQ(plain.text, summaryGolden("whatsapp_day_summary_bare.txt"));
    EXPECT_TRUE(plain.recipient.isEmpty());
    // In binary floating point 0.1 + 0.2 comes out slightly above 0.3, so a plain subtraction
    // leaves a tiny negative difference. The text must still show plus zero with the surplus
    // wording, not a shortage.
    bare.cashFlow.openingCash = 0.1;
    bare.cashFlow.cashSales = 0.2;
    bare.cashFlow.countedCash = 0.3;
    EXPECT_TRUE(EndOfDaySummary::message(bare, kSummaryDate, kSummaryOpened, {}, QStringLiteral("₺"))
                        .contains(QStringLiteral("Fark Durumu: +₺0.00 (Kasa Fazlası)\n")));
}

// The send through the loopback cloud: the event and its key arrive; a refusal, a body that is
// no JSON, a server error and a stalled answer each open the share step with the same text.
class DaySummarySendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also skips the test body, so no test sends to a double that did not
        // start.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        api->setJwtToken(signUpOwner(
                cloud, "gun@example.com", "Gizli-Parola-1", "Çınar Market", "2222222222"));
    }

    // Asking by path keeps other requests, such as those to the control endpoints, out of the
    // counts.
    Json received()
    {
        return awaitTask(control->post(QStringLiteral("/__control/received"),
                                       Json { { "path", "/api/v1/whatsapp/events" } }))
                .json()["requests"];
    }

    // Taking the arguments by value lets the path be added without changing the caller's constant.
    void script(Json args)
    {
        args["path"] = "/api/v1/whatsapp/events";
        awaitTask(control->post(QStringLiteral("/__control/script"), args));
    }

    // The default number is padded with spaces on purpose; the event is expected to carry it
    // trimmed.
    EndOfDaySummaryOutcome send(const QString &recipient = QStringLiteral(" 5321234567 "))
    {
        return awaitTask(sendEndOfDaySummary(outbox, sharer, summary, recipient), 10000);
    }

    // Declared first because both clients read its address in their initialisers, and members are
    // built in declaration order.
    CloudDoubleProcess cloud;
    // The short timeouts make the stalled answer end as a failure after about 1.5 seconds.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(
            cloud.baseUrl(),
            ApiClientOptions { .answerTimeout = std::chrono::milliseconds(1500),
                               .bodyInactivityTimeout = std::chrono::milliseconds(1500) });
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    WhatsappNotificationOutbox outbox { api };
    RecordingFileSharer sharer;
    EndOfDaySummary summary = EndOfDaySummary::build(summaryDay(), kSummaryDate, kSummaryOpened,
                                                     std::nullopt);
};

TEST_F(DaySummarySendTest, TheCloudReceivesTheEventUnderItsKey)
{
    const EndOfDaySummaryOutcome outcome = send();
    EXPECT_EQ(outcome.kind, EndOfDaySummaryOutcome::Kind::sent);
    EXPECT_EQ(outcome.notice, QStringLiteral(" Gün sonu kasa raporu WhatsApp üzerinden başarıyla iletildi."));
    EXPECT_TRUE(sharer.shares().isEmpty());

    const Json calls = received();
    // Fatal, because the next line indexes the first request.
    ASSERT_EQ(calls.size(), 1u);
    const Json event = *json::parse(calls[0]["body"].get<std::string>());
    EXPECT_EQ(event["event_key"], "end_of_day_summary");
    EXPECT_EQ(event["recipient"], "5321234567");
    EXPECT_EQ(event["fallback_body"].get<QString>(), summary.text);
    QString key;
    for (const Json &header : calls[0]["headers"]) {
        // HTTP header names are case-insensitive, hence the lower-casing. If the header is absent,
        // key stays empty and the final comparison fails.
        if (QString::fromStdString(header[0].get<std::string>()).toLower() == u"idempotency-key")
            key = QString::fromStdString(header[1].get<std::string>());
    }
    EXPECT_EQ(key, QStringLiteral("wa-event-") + event["client_event_id"].get<QString>());
}

TEST_F(DaySummarySendTest, AnyRefusalOpensTheShareStep)
{
    // The first answer is a refusal despite its status 200: queued being false is what counts. The
    // last one gives no answer at all, leaving the client's timeout to end the wait.
    const Json scripts[] = {
        Json { { "status", 200 }, { "body", Json { { "queued", false }, { "reason", "offline" } } } },
        Json { { "status", 200 }, { "body", "<html>not json</html>" } },
        Json { { "status", 500 }, { "body", Json { { "message", "boom" } } } },
        Json { { "fault", "stall" } },
    };
    for (const Json &answer : scripts) {
        script(answer);
        const EndOfDaySummaryOutcome outcome = send();
        EXPECT_EQ(outcome.kind, EndOfDaySummaryOutcome::Kind::shared) << answer.dump();
        EXPECT_EQ(outcome.notice,
                  QStringLiteral("WhatsApp botu çevrimdışı olduğundan paylaşım ekranı açıldı."));
    }
    // One share per script, four in total, shows that no case was skipped or shared twice; being
    // fatal, it also guards the back() calls below.
    ASSERT_EQ(sharer.shares().size(), std::size(scripts));
    EXPECT_EQ(sharer.shares().back().text, summary.text);
    // The summary was built without settings, so the subject carries a general word in place of a
    // shop name.
    EXPECT_EQ(sharer.shares().back().subject, QStringLiteral("Gün Sonu Kasa Raporu — İşletme"));
}

TEST_F(DaySummarySendTest, ABlankRecipientSendsNothingAndAShareFailureIsReported)
{
    const EndOfDaySummaryOutcome blank = send(QStringLiteral("   "));
    EXPECT_EQ(blank.kind, EndOfDaySummaryOutcome::Kind::invalidRecipient);
    EXPECT_EQ(blank.notice, QStringLiteral("Lütfen geçerli bir telefon numarası giriniz."));
    // Must run before the next send, which would put an event on record.
    EXPECT_TRUE(received().empty());

    script(Json { { "status", 200 }, { "body", Json { { "queued", false } } } });
    // With the cloud refusing and the share failing too, neither route is left, and the sharer's
    // error text must reach the notice.
    sharer.failWith(QStringLiteral("paylaşım yok"));
    const EndOfDaySummaryOutcome failed = send();
    EXPECT_EQ(failed.kind, EndOfDaySummaryOutcome::Kind::failed);
    EXPECT_EQ(failed.notice, QStringLiteral("Gönderim hatası: paylaşım yok"));
}

} // namespace
} // namespace korvane::test
