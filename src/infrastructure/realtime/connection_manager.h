#pragma once

#include "domain/services/log_level.h"
#include "infrastructure/realtime/realtime_message.h"
#include "infrastructure/realtime/realtime_timers.h"
#include "infrastructure/realtime/web_socket_manager.h"
#include "platform/async/timer_source.h"
#include "platform/json/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class ApiClient;

// The sign-in service as the realtime channel needs it.
class RealtimeSession
{
public:
    virtual ~RealtimeSession() = default;
    virtual bool hasUser() = 0;
    virtual std::optional<QString> accessToken() = 0;
    // True when new tokens came; may throw ApiException.
    virtual QCoro::Task<bool> refreshToken() = 0;
    // Signs the user out for good, telling the shell why.
    virtual QCoro::Task<void> expireSession(QString message, QString code) = 0;
};

// Where the channel's telemetry goes: the log and the metric store, and the upload it starts on
// every connection.
struct RealtimeTelemetry
{
    std::function<void(const QString &event, LogLevel level, const Json &fields, double value)> record;
    std::function<void()> upload;
};

// Replaces credentials in a text bound for telemetry: the `token` and `ticket` query values,
// bearer credentials and JSON web tokens.
QString redactRealtimeSecrets(const QString &text);

// Keeps the workstation's realtime socket open while a user is signed in: a ticket over the
// API, the socket with the ticket in its address, a ping every 30 s, a jittered growing wait
// before every new attempt after a loss, the topics sent again after every connection, pongs
// to the heartbeat and events to the dispatcher, and a telemetry record for every step.
// Nothing it does throws to its caller. `disconnect` ends also an attempt still waiting for a
// token or a ticket: no socket opens after it.
class ConnectionManager : public std::enable_shared_from_this<ConnectionManager>
{
public:
    using StatusCallback = std::function<void(RealtimeStatus)>;

    ConnectionManager(std::shared_ptr<ApiClient> api,
                      std::shared_ptr<RealtimeSession> session,
                      std::shared_ptr<EventDispatcher> dispatcher,
                      StatusCallback onStatus,
                      std::shared_ptr<ReconnectManager> backoff,
                      RealtimeTelemetry telemetry,
                      QString webSocketUrl,
                      std::shared_ptr<WebSocketManager> socket,
                      TimerSource &timers = TimerSource::system());
    ~ConnectionManager();

    // Completes once the attempt has been started or abandoned.
    QCoro::Task<void> connect();
    void disconnect();
    void subscribe(const QString &topic);
    void dispose();

    RealtimeStatus status() const { return m_status; }
    const QStringList &subscribedTopics() const { return m_topics; }
    const QString &connectionSessionId() const { return m_sessionId; }
    bool hasReconnectTimer() const { return m_reconnectTimer != nullptr; }

private:
    struct Failure
    {
        QString type;
        QString message;
    };

    QCoro::Task<void> attempt(quint64 epoch);
    QCoro::Task<void> onReconnectTimer(quint64 epoch);
    void scheduleReconnect();
    void handleConnect();
    void handleDisconnect();
    void onRawMessage(const QString &text);
    void onConnectionEvent(const WebSocketConnectionEvent &event);
    void setStatus(RealtimeStatus status);
    void record(const QString &event,
                LogLevel level = LogLevel::info,
                double value = 1.0,
                const std::optional<Failure> &failure = std::nullopt,
                const Json &extra = Json::object());
    QString socketAddress(const QString &ticket) const;
    bool abandoned(quint64 epoch) const { return m_disposed || epoch != m_epoch; }

    std::shared_ptr<WebSocketManager> m_socket;
    std::shared_ptr<ReconnectManager> m_backoff;
    std::shared_ptr<EventDispatcher> m_dispatcher;
    std::shared_ptr<RealtimeSession> m_session;
    std::shared_ptr<ApiClient> m_api;
    QString m_webSocketUrl;
    StatusCallback m_onStatus;
    RealtimeTelemetry m_telemetry;
    TimerSource &m_timers;
    HeartbeatManager m_heartbeat;
    RealtimeStatus m_status = RealtimeStatus::disconnected;
    QStringList m_topics;
    BroadcastStream<QString>::Subscription m_messagesSub;
    BroadcastStream<bool>::Subscription m_connectedSub;
    BroadcastStream<WebSocketConnectionEvent>::Subscription m_eventsSub;
    std::unique_ptr<TimerSource::Handle> m_reconnectTimer;
    bool m_manualDisconnect = false;
    bool m_disposed = false;
    // Moves on every disconnect and dispose: an attempt that began before no longer counts.
    quint64 m_epoch = 0;
    QString m_sessionId;
};

// The entry listeners use: subscribes a topic of a company and gives its events.
class RealtimeRepository
{
public:
    RealtimeRepository(std::shared_ptr<ConnectionManager> manager,
                       std::shared_ptr<EventDispatcher> dispatcher)
        : m_manager(std::move(manager))
        , m_dispatcher(std::move(dispatcher))
    { }

    RealtimeTopicStream subscribeToTopic(const QString &tenantId, const QString &topicName);
    const std::shared_ptr<ConnectionManager> &manager() const { return m_manager; }

private:
    std::shared_ptr<ConnectionManager> m_manager;
    std::shared_ptr<EventDispatcher> m_dispatcher;
};

} // namespace korvane
