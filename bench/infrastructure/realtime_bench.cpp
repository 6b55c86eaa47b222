// How long a server event takes from the cloud sending it until the realtime listener that asks
// for a sync cycle runs, through the real API client, ticket, socket, parser and dispatcher;
// beside it a bare web socket hearing the same event.

#include "infrastructure/network/api_client.h"
#include "infrastructure/realtime/connection_manager.h"
#include "support/cloud_double_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

// Runs this thread's event loop until done() holds, or returns false once the timeout passes. The
// condition is tested before the clock, so one that already holds returns true without handling an
// event.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        // Without WaitForMoreEvents this returns at once when nothing is pending, so the loop
        // polls rather than sleeps and adds little delay to a measured arrival. The 5 ms cap lets
        // a busy queue still reach the two checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Answers with the token of the rig's one login for the whole run: a refresh is refused and an
// expiry changes nothing.
class SignedInSession final : public RealtimeSession
{
public:
    explicit SignedInSession(QString token)
        : m_token(std::move(token))
    { }
    bool hasUser() override { return true; }
    std::optional<QString> accessToken() override { return m_token; }
    QCoro::Task<bool> refreshToken() override { co_return false; }
    QCoro::Task<void> expireSession(QString, QString) override { co_return; }

private:
    QString m_token;
};

// The arguments are taken by value because the coroutine's frame must keep them alive across the
// co_await.
QCoro::Task<Json> postForJson(std::shared_ptr<ApiClient> api, QString path, Json body)
{
    const ApiResponse answer = co_await api->post(path, body);
    co_return answer.json();
}

// The double, signed in, with the channel connected and the "orders" topic subscribed.
struct RealtimeRig
{
    RealtimeRig()
    {
        // The double's first output line carries the demo credentials; each capture ends at the
        // next white space.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+)"))
                                                      .match(cloud.readLine());
        api = std::make_shared<ApiClient>(cloud.baseUrl());
        const Json login = QCoro::waitFor(postForJson(
                api,
                QStringLiteral("/auth/login"),
                Json { { "email", match.captured(1) }, { "password", match.captured(2) } }));
        token = json::text(login, "access_token");
        companyId = json::text(login["user"], "company_id");
        api->setJwtToken(token);
        manager = std::make_shared<ConnectionManager>(
                api, std::make_shared<SignedInSession>(token), dispatcher, nullptr,
                std::make_shared<ReconnectManager>(), RealtimeTelemetry {},
                QStringLiteral("ws://127.0.0.1:%1/api/v1/realtime/live").arg(cloud.port()),
                std::make_shared<WebSocketManager>());
        RealtimeRepository repository(manager, dispatcher);
        // The handle goes into a member because the repository is local to this constructor while
        // the listener must go on counting.
        subscription = repository.subscribeToTopic(companyId, QStringLiteral("orders"))
                               .listen([this](const RealtimeEvent &) { ++triggered; });
        QCoro::waitFor(manager->connect());
        // A connected status does not yet show that the double has registered the topic, so events
        // are published until one reports exactly one receiving socket. If the connection times
        // out, no event is published and ready stays false.
        ready = spinUntil([this] { return manager->status() == RealtimeStatus::connected; })
                && spinUntil([this] { return publishNow() == 1; });
        // The probes above were real events, and the listener may have counted them.
        triggered = 0;
    }

    QByteArray eventBody() const
    {
        return QByteArray::fromStdString(json::dump(
                Json { { "company_id", companyId }, { "type", "order.created" } }));
    }
    // Sends the control request and waits for its answer: how many sockets got the event.
    int publishNow()
    {
        QNetworkReply *reply = postEvent();
        spinUntil([reply] { return reply->isFinished(); });
        const int delivered = json::parse(reply->readAll()).value_or(Json()).value("delivered", -1);
        // The reply is freed by a later turn of the event loop, so its body has to be read before.
        reply->deleteLater();
        return delivered;
    }
    QNetworkReply *postEvent()
    {
        QNetworkRequest request(QUrl(cloud.origin() + QStringLiteral("/__control/realtime/event")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return network.post(request, eventBody());
    }

    test::CloudDoubleProcess cloud { QStringList { "--seed-demo" } };
    QNetworkAccessManager network;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<EventDispatcher> dispatcher = std::make_shared<EventDispatcher>();
    std::shared_ptr<ConnectionManager> manager;
    RealtimeEventStream::Subscription subscription;
    QString token;
    QString companyId;
    int triggered = 0;
    bool ready = false;
};

RealtimeRig &rig()
{
    // Never deleted: a static object would be destroyed after main's QCoreApplication, which its
    // sockets and network manager need.
    static RealtimeRig *instance = new RealtimeRig; // lives to the end of the run
    return *instance;
}

// Picks samples by rank without interpolating: of 300 sorted times, p50 is index 150 and p95 is
// index 285. No samples means no counters.
void reportPercentiles(benchmark::State &state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

// Measures from the control request's sending (the double sends the event while answering it)
// until `arrived` reports one more.
template<class Arrived>
void measureEvents(benchmark::State &state, Arrived arrived)
{
    RealtimeRig &r = rig();
    if (!r.ready) {
        state.SkipWithError("the realtime channel did not connect");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        // The count only grows, so it is read afresh each round and compared, never reset.
        const int before = arrived();
        const auto start = Clock::now();
        QNetworkReply *reply = r.postEvent();
        if (!spinUntil([&] { return arrived() > before; })) {
            state.SkipWithError("an event did not arrive");
            return;
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        // Manual time is given in seconds, the percentiles in milliseconds: 0.0012 here is stored
        // as 1.2 below.
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000);
        // The event can arrive before its request is answered; waiting here, outside the measured
        // time, keeps that answer out of the next round.
        spinUntil([reply] { return reply->isFinished(); });
        reply->deleteLater();
    }
    reportPercentiles(state, std::move(ms));
}

void BM_RealtimeEventToSyncTrigger(benchmark::State &state)
{
    measureEvents(state, [] { return rig().triggered; });
}
BENCHMARK(BM_RealtimeEventToSyncTrigger)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// A bare socket of the same company (with a ticket of its own) subscribed to the same topic.
void BM_RealtimeEventToSyncTrigger_Baseline(benchmark::State &state)
{
    RealtimeRig &r = rig();
    // Static, so a repeated run reuses the open socket instead of adding another subscriber, which
    // would break the count of two awaited below.
    static QWebSocket *socket = nullptr;
    static int frames = 0;
    if (!socket && r.ready) {
        const Json ticket = QCoro::waitFor(postForJson(r.api, QStringLiteral("/realtime/ticket"), Json::object()));
        socket = new QWebSocket;
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [](const QString &text) {
            // Adds one for a frame that holds the event's type and zero for others, such as a
            // reply to the subscription.
            frames += text.contains(QLatin1String("order.created"));
        });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/realtime/live?ticket=%2&reconnectCount=0")
                                  .arg(r.cloud.port())
                                  .arg(json::text(ticket, "ticket"))));
        // The subscription can only be sent once the handshake is over.
        spinUntil([] { return socket->state() == QAbstractSocket::ConnectedState; });
        socket->sendTextMessage(QStringLiteral(R"({"action":"subscribe","topic":"tenant/%1/orders","correlationId":"1"})")
                                        .arg(r.companyId));
        // Two receivers are the rig's own channel, still subscribed, and this socket.
        spinUntil([&] { return r.publishNow() == 2; });
    }
    measureEvents(state, [] { return frames; });
}
// The settings must match those of the measured benchmark, since they become part of the name: the
// ratio looks up "BM_RealtimeEventToSyncTrigger_Baseline/iterations:300/manual_time", keeping all
// that follows the first slash.
BENCHMARK(BM_RealtimeEventToSyncTrigger_Baseline)
        ->UseManualTime()
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond);

} // namespace
