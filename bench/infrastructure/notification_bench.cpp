// Customer messages beside the bare work they stand on:
//   BM_PublishSale: publishing a sale event while the customer message handler listens (the
//   publisher's cost: delivery runs on a later turn of the loop, drained outside the timing);
//   BM_PublishSale_Baseline: the same publish with nobody listening;
//   BM_WhatsappEnqueue: one enqueue onto an outbox already holding 500 events (read, replace
//   by id, cap, write);
//   BM_WhatsappEnqueue_Baseline: a bare preference write of the same 500-text list;
//   BM_WhatsappEnqueue_ReadWriteBaseline: the fairer floor, a read of the list and its write
//   one text longer (an enqueue cannot do less);
//   BM_OutboxFlush: flushing 500 WhatsApp events and 1,000 delivery reports to the loopback cloud;
//   BM_OutboxFlush_Baseline: the same 1,500 bodies posted one after another through a bare
//   QNetworkAccessManager with the same headers.
#include "domain/events/event_publisher.h"
#include "domain/events/sale_created_event.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/notifications/sms_cloud_outbox.h"
#include "infrastructure/notifications/sms_notification_handler.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <optional>
#include <stdexcept>

namespace korvane {
namespace {

// Long enough for a flush of 1,500 posts to the loopback cloud.
constexpr int kNotificationBenchWaitMs = 120000;

template<typename T>
T notificationBenchAwait(QCoro::Task<T> task)
{
    return test::awaitTask(std::move(task), kNotificationBenchWaitMs);
}

SaleCreatedEvent notificationBenchSale(int i)
{
    return SaleCreatedEvent(120.0, QStringLiteral("sale-%1").arg(i), QStringLiteral("cust-1"),
                            40.0, QStringLiteral("cash"),
                            { QStringLiteral("Ekmek"), QStringLiteral("Süt") }, 0.0);
}

void publishSales(benchmark::State &state, bool listening)
{
    EventPublisher bus;
    std::shared_ptr<SmsNotificationHandler> handler;
    if (listening) {
        // No settings loaded: each delivery ends at once, so the drain stays short.
        SmsNotificationHandler::Sources sources;
        sources.settings = [] { return std::optional<Settings>(); };
        handler = std::make_shared<SmsNotificationHandler>(bus, std::move(sources),
                                                           SmsNotificationHandler::WhatsappSender());
        handler->subscribe();
    }
    int i = 0;
    for (auto _ : state) {
        bus.publish(notificationBenchSale(++i));
        if (i % 256 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    QCoreApplication::processEvents();
    if (handler)
        handler->dispose();
}

void BM_PublishSale(benchmark::State &state)
{
    publishSales(state, true);
}
void BM_PublishSale_Baseline(benchmark::State &state)
{
    publishSales(state, false);
}
BENCHMARK(BM_PublishSale);
BENCHMARK(BM_PublishSale_Baseline);

const QString kNotificationBenchQueueKey = QStringLiteral("whatsapp_notification_outbox_v1");

Json notificationBenchEvent(const QString &id)
{
    return Json { { "client_event_id", id },
                  { "event_key", "sale_created" },
                  { "recipient", "05321112233" },
                  { "parameters", Json::array({ "Ayşe Yılmaz", "S-1", "120,00 TL", "Çınar Market" }) },
                  { "fallback_body", "Sayın Ayşe Yılmaz, 120,00 TL tutarındaki alışverişiniz için "
                                     "teşekkür ederiz. Çınar Market" } };
}

QStringList notificationBenchQueue(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString::fromStdString(
                json::dump(notificationBenchEvent(QStringLiteral("queued-%1").arg(i))));
    return texts;
}

void BM_WhatsappEnqueue(benchmark::State &state)
{
    InMemoryPreferences prefs;
    prefs.setStringList(kNotificationBenchQueueKey, notificationBenchQueue(500));
    WhatsappNotificationOutbox outbox(nullptr, &prefs);
    int i = 0;
    for (auto _ : state)
        notificationBenchAwait(outbox.enqueue(notificationBenchEvent(QStringLiteral("new-%1").arg(++i))));
    if (prefs.getStringList(kNotificationBenchQueueKey)->size() != 500)
        state.SkipWithError("the queue lost its cap");
}

void BM_WhatsappEnqueue_Baseline(benchmark::State &state)
{
    InMemoryPreferences prefs;
    const QStringList texts = notificationBenchQueue(500);
    for (auto _ : state)
        prefs.setStringList(kNotificationBenchQueueKey, texts);
}
// The least an enqueue does: read the stored list and write it back one longer.
void BM_WhatsappEnqueue_ReadWriteBaseline(benchmark::State &state)
{
    InMemoryPreferences prefs;
    prefs.setStringList(kNotificationBenchQueueKey, notificationBenchQueue(500));
    const QString added
            = QString::fromStdString(json::dump(notificationBenchEvent(QStringLiteral("new"))));
    for (auto _ : state) {
        QStringList texts = prefs.getStringList(kNotificationBenchQueueKey).value_or(QStringList());
        texts.removeFirst();
        texts << added;
        prefs.setStringList(kNotificationBenchQueueKey, texts);
    }
}
BENCHMARK(BM_WhatsappEnqueue);
BENCHMARK(BM_WhatsappEnqueue_Baseline);
BENCHMARK(BM_WhatsappEnqueue_ReadWriteBaseline);

// The loopback cloud with a signed-in shop, started once for the run.
struct NotificationBenchCloud
{
    test::CloudDoubleProcess process;
    std::shared_ptr<ApiClient> api;

    NotificationBenchCloud()
    {
        if (!process.isRunning())
            throw std::runtime_error("the cloud double did not start");
        api = std::make_shared<ApiClient>(process.baseUrl());
        notificationBenchAwait(api->post(QStringLiteral("/auth/register"),
                                         test::ownerRegistration("bench@example.com",
                                                                 "Gizli-Parola-1",
                                                                 "Bench Market", "4444444444")));
        const Json session = notificationBenchAwait(
                                     api->post(QStringLiteral("/auth/login"),
                                               Json { { "email", "bench@example.com" },
                                                      { "password", "Gizli-Parola-1" } }))
                                     .json();
        api->setJwtToken(session["access_token"].get<QString>());
    }

    static NotificationBenchCloud &instance()
    {
        static NotificationBenchCloud cloud;
        return cloud;
    }
};

constexpr int kBenchEvents = 500;
constexpr int kBenchReports = 1000;

// One round's bodies under fresh ids, so the cloud never answers from its replay store.
struct NotificationBenchRound
{
    QList<Json> events;
    QList<Json> reports;

    NotificationBenchRound()
    {
        for (int i = 0; i < kBenchEvents; ++i)
            events << notificationBenchEvent(QUuid::createUuid().toString(QUuid::WithoutBraces));
        for (int i = 0; i < kBenchReports; ++i)
            reports << SmsCloudOutbox::report(QStringLiteral("+905321112233"),
                                              QStringLiteral("Sayın Ayşe Yılmaz, ödemeniz alındı."),
                                              QStringLiteral("sent"), std::nullopt,
                                              QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
};

void BM_OutboxFlush(benchmark::State &state)
{
    NotificationBenchCloud &cloud = NotificationBenchCloud::instance();
    InMemoryPreferences prefs;
    WhatsappNotificationOutbox events(cloud.api, &prefs);
    SmsCloudOutbox reports(cloud.api, &prefs);
    for (auto _ : state) {
        state.PauseTiming();
        const NotificationBenchRound round;
        for (const Json &event : round.events)
            notificationBenchAwait(events.enqueue(event));
        for (const Json &report : round.reports)
            notificationBenchAwait(reports.enqueue(report));
        state.ResumeTiming();
        const int sent = notificationBenchAwait(events.flush());
        const int reported = notificationBenchAwait(reports.flush());
        if (sent != kBenchEvents || reported != kBenchReports)
            state.SkipWithError("the cloud did not take everything");
    }
    state.SetItemsProcessed(state.iterations() * (kBenchEvents + kBenchReports));
}

// One POST as the API client sends it, answered before the next leaves.
void notificationBenchPost(QNetworkAccessManager &network,
                           const QUrl &url,
                           const QByteArray &token,
                           const QByteArray &key,
                           const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setRawHeader("Idempotency-Key", key);
    request.setRawHeader("x-sync-protocol-version", "6");
    QNetworkReply *reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    reply->readAll();
    reply->deleteLater();
}

void BM_OutboxFlush_Baseline(benchmark::State &state)
{
    NotificationBenchCloud &cloud = NotificationBenchCloud::instance();
    QNetworkAccessManager network;
    const QByteArray token = cloud.api->jwtToken().value_or(QString()).toUtf8();
    const QUrl eventsUrl(cloud.process.baseUrl() + QStringLiteral("/whatsapp/events"));
    const QUrl reportsUrl(cloud.process.baseUrl() + QStringLiteral("/notifications/sync-local"));
    for (auto _ : state) {
        state.PauseTiming();
        const NotificationBenchRound round;
        state.ResumeTiming();
        for (const Json &event : round.events)
            notificationBenchPost(network, eventsUrl, token,
                                  "wa-event-" + event["client_event_id"].get<QString>().toUtf8(),
                                  QByteArray::fromStdString(json::dump(event)));
        for (const Json &report : round.reports)
            notificationBenchPost(network, reportsUrl, token,
                                  "sms-local-" + report["client_message_id"].get<QString>().toUtf8(),
                                  QByteArray::fromStdString(json::dump(report)));
    }
    state.SetItemsProcessed(state.iterations() * (kBenchEvents + kBenchReports));
}
BENCHMARK(BM_OutboxFlush)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OutboxFlush_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace korvane
