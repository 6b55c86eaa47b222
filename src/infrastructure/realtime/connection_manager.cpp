/*
 * Drives the realtime connection as a loop of coroutines and socket callbacks. connect hands over
 * to attempt, which obtains a ticket and opens the socket; the outcome comes back later through
 * the socket's streams to handleConnect or handleDisconnect. A failed attempt or a lost connection
 * goes to scheduleReconnect, whose timer runs onReconnectTimer and from there connect again. The
 * steps share m_status, which keeps a second connect from starting, and m_epoch, which tells a
 * resumed coroutine whether its attempt still counts. The manager must be owned by a shared_ptr,
 * because resumed coroutines reach it again through a weak pointer.
 */
#include "infrastructure/realtime/connection_manager.h"

#include "domain/services/detached_task.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace korvane {

namespace {

const QString kMissingTicket = QStringLiteral("Realtime ticket is missing");

// Used for correlation ids. Topics sent within the same millisecond get the same id, so it does
// not identify a single message.
QString realtimeMillisText()
{
    return QString::number(Clock::instance().nowMs());
}

} // namespace

QString redactRealtimeSecrets(const QString &text)
{
    // The value ends at the next & or whitespace, so "?ticket=abc&reconnectCount=2" becomes
    // "?ticket=[REDACTED]&reconnectCount=2" and the rest of the address stays readable.
    static const QRegularExpression queryToken(QStringLiteral("([?&](?:token|ticket)=)[^&\\s]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("Bearer\\s+[^\\s]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Three base64url parts joined by dots, the first starting with "eyJ". This one is
    // case-sensitive, unlike the two above.
    static const QRegularExpression jwt(
            QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"));
    QString out = text;
    // The web token pattern runs last and so catches only tokens that stood outside a query value
    // or a bearer credential; "Bearer eyJa.b.c" has already become "Bearer [REDACTED]" by then.
    out.replace(queryToken, QStringLiteral("\\1[REDACTED]"));
    out.replace(bearer, QStringLiteral("Bearer [REDACTED]"));
    out.replace(jwt, QStringLiteral("[JWT_REDACTED]"));
    return out;
}

// The session id is the construction time in milliseconds times 1000, written in base 36: 1000 ms
// gives 1000000, which is "lfls". It stays the same over all reconnects of this object, so
// telemetry records can be grouped by it.
ConnectionManager::ConnectionManager(std::shared_ptr<ApiClient> api,
                                     std::shared_ptr<RealtimeSession> session,
                                     std::shared_ptr<EventDispatcher> dispatcher,
                                     StatusCallback onStatus,
                                     std::shared_ptr<ReconnectManager> backoff,
                                     RealtimeTelemetry telemetry,
                                     QString webSocketUrl,
                                     std::shared_ptr<WebSocketManager> socket,
                                     TimerSource &timers)
    : m_socket(std::move(socket))
    , m_backoff(std::move(backoff))
    , m_dispatcher(std::move(dispatcher))
    , m_session(std::move(session))
    , m_api(std::move(api))
    , m_webSocketUrl(std::move(webSocketUrl))
    , m_onStatus(std::move(onStatus))
    , m_telemetry(std::move(telemetry))
    , m_timers(timers)
    , m_heartbeat([this] { m_socket->send(RealtimeMessage { .action = QStringLiteral("ping") }.toJson()); },
                  [this] { handleDisconnect(); },
                  timers)
    , m_sessionId(QString::number(QDateTime::currentMSecsSinceEpoch() * 1000, 36))
{
    // The callbacks hold a bare this. They may do so because the subscriptions are members and
    // dispose cancels them; a cancelled listener gets nothing more, not even values already
    // queued.
    m_messagesSub = m_socket->messages().listen([this](const QString &text) { onRawMessage(text); });
    m_connectedSub = m_socket->connectedChanges().listen([this](bool connected) {
        if (connected)
            handleConnect();
        else
            handleDisconnect();
    });
    m_eventsSub = m_socket->events().listen(
            [this](const WebSocketConnectionEvent &event) { onConnectionEvent(event); });
}

// The heartbeat, the reconnect timer and the socket listeners all call back into this object, so
// they are ended before the members are destroyed.
ConnectionManager::~ConnectionManager()
{
    dispose();
}

QCoro::Task<void> ConnectionManager::connect()
{
    // Cleared even when the call returns early below, so that a later loss of the connection is
    // followed by a reconnect again.
    m_manualDisconnect = false;
    // While a retry is pending the status is reconnecting, so a call from outside returns here and
    // leaves the timer to do its work.
    if (m_disposed || m_status != RealtimeStatus::disconnected)
        co_return;
    m_reconnectTimer.reset();
    setStatus(m_backoff->attempt() == 0 ? RealtimeStatus::connecting : RealtimeStatus::reconnecting);
    record(QStringLiteral("ws_connect_started"), LogLevel::info, m_backoff->attempt());
    co_await attempt(m_epoch);
}

// Takes the epoch by value: if it begins at 0 and disconnect raises m_epoch to 1 during a wait,
// abandoned(0) is true and the attempt ends without touching the socket or the status.
QCoro::Task<void> ConnectionManager::attempt(quint64 epoch)
{
    const std::weak_ptr<ConnectionManager> weak = weak_from_this();
    const auto fail = [this](const Failure &failure) {
        record(QStringLiteral("ws_connect_exception"), LogLevel::warning, 1.0, failure);
        setStatus(RealtimeStatus::disconnected);
        scheduleReconnect();
    };
    // An exception can arrive after the manager has gone, so the handlers below fill only this
    // local. The manager is touched again only after the weak pointer has been locked.
    std::optional<Failure> failure;
    try {
        // Without a user no retry is scheduled; the channel stays down until connect is called
        // again.
        if (!m_session->hasUser()) {
            record(QStringLiteral("ws_connect_skipped_no_user"), LogLevel::warning);
            setStatus(RealtimeStatus::disconnected);
            co_return;
        }
        if (!m_session->accessToken()) {
            record(QStringLiteral("ws_auth_token_unavailable"));
            // The local copy keeps the session alive during the wait even if the manager is
            // destroyed meanwhile. The api pointer below is copied for the same reason.
            const std::shared_ptr<RealtimeSession> session = m_session;
            co_await session->refreshToken();
            const auto self = weak.lock();
            if (!self || abandoned(epoch))
                co_return;
            // The result of the refresh is not used; what counts is whether a token is there now.
            // A missing one is not recorded as a failure, only put off to the next retry.
            if (!m_session->accessToken()) {
                record(QStringLiteral("ws_token_unavailable_deferring"));
                setStatus(RealtimeStatus::disconnected);
                scheduleReconnect();
                co_return;
            }
        }
        const std::shared_ptr<ApiClient> api = m_api;
        const ApiResponse answer = co_await api->post(QStringLiteral("/realtime/ticket"), Json::object());
        const auto self = weak.lock();
        if (!self || abandoned(epoch))
            co_return;
        const Json body = answer.json();
        QString ticket;
        if (body.is_object()) {
            const auto it = body.find("ticket");
            // A ticket that is not a string is taken as its JSON text, so the number 42 becomes
            // "42". An absent or null ticket leaves the text empty and raises the exception below,
            // which this method catches itself and turns into a retry.
            if (it != body.end() && !it->is_null())
                ticket = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                         : QString::fromStdString(json::dump(*it));
        }
        if (ticket.isEmpty())
            throw ApiException(kMissingTicket);
        // Only starts the opening. The status stays connecting or reconnecting until the socket
        // reports through connectedChanges.
        m_socket->connect(socketAddress(ticket));
        co_return;
    } catch (const ApiException &error) {
        failure = Failure { QStringLiteral("ApiException"), error.toString() };
    } catch (const std::exception &error) {
        failure = Failure { QStringLiteral("Exception"), QString::fromUtf8(error.what()) };
    }
    // The lock taken inside the try block was released when the exception left it, so the manager
    // has to be locked and checked anew.
    const auto self = weak.lock();
    if (!self || abandoned(epoch))
        co_return;
    fail(*failure);
}

QString ConnectionManager::socketAddress(const QString &ticket) const
{
    QUrl url(m_webSocketUrl);
    url.setQuery(QStringLiteral("ticket=%1&reconnectCount=%2")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(ticket)))
                         .arg(m_backoff->attempt()),
                 QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

void ConnectionManager::scheduleReconnect()
{
    if (m_disposed)
        return;
    m_reconnectTimer.reset();
    // Raised before the delay is asked for, so the first wait after a loss is already computed for
    // a raised count. That count also makes the next connect report reconnecting instead of
    // connecting.
    m_backoff->incrementAttempt();
    const int delay = m_backoff->getNextDelay();
    Json extra = Json::object();
    extra["delay_ms"] = delay;
    record(QStringLiteral("ws_reconnect_scheduled"), LogLevel::info, m_backoff->attempt(), std::nullopt, extra);
    setStatus(RealtimeStatus::reconnecting);
    // Binds the timer to the present epoch, so a retry that is already running is recognised as
    // outdated after disconnect or dispose.
    const quint64 epoch = m_epoch;
    m_reconnectTimer = m_timers.startSingleShot(delay, [this, epoch] {
        m_reconnectTimer.reset();
        runDetached(onReconnectTimer(epoch), QStringLiteral("ConnectionManager.reconnect"));
    });
}

QCoro::Task<void> ConnectionManager::onReconnectTimer(quint64 epoch)
{
    const std::weak_ptr<ConnectionManager> weak = weak_from_this();
    // co_await is not allowed inside a catch handler, and a 401 needs one for expireSession. The
    // errors are therefore kept here and dealt with after the try block.
    std::optional<ApiException> apiError;
    std::optional<QString> otherError;
    try {
        if (!m_session->accessToken()) {
            const std::shared_ptr<RealtimeSession> session = m_session;
            const bool refreshed = co_await session->refreshToken();
            const auto self = weak.lock();
            if (!self || abandoned(epoch))
                co_return;
            if (!refreshed || !m_session->accessToken()) {
                record(QStringLiteral("ws_refresh_rejected_deferring"));
                setStatus(RealtimeStatus::disconnected);
                scheduleReconnect();
                co_return;
            }
        }
    } catch (const ApiException &error) {
        apiError = error;
    } catch (const std::exception &error) {
        otherError = QString::fromUtf8(error.what());
    }
    // This lock lives until the coroutine ends, so the manager stays alive while expireSession or
    // connect is awaited below. The epoch check also keeps connect from clearing
    // m_manualDisconnect after the user has disconnected.
    const auto self = weak.lock();
    if (!self || abandoned(epoch))
        co_return;
    if (apiError || otherError) {
        record(QStringLiteral("ws_refresh_exception"),
               LogLevel::warning,
               1.0,
               apiError ? Failure { QStringLiteral("ApiException"), apiError->toString() }
                        : Failure { QStringLiteral("Exception"), *otherError });
        setStatus(RealtimeStatus::disconnected);
        // A 401 means that the refresh itself was refused, so waiting would not help: the session
        // is ended and no retry is scheduled. Any other error, such as a 500 or a network failure,
        // goes on to scheduleReconnect.
        if (apiError && apiError->status() == 401) {
            record(QStringLiteral("ws_refresh_rejected_permanent"), LogLevel::warning);
            const std::shared_ptr<RealtimeSession> session = m_session;
            co_await session->expireSession(
                    QStringLiteral("WebSocket oturumu kalıcı olarak yetkilendirilemedi (401 Unauthorized)"),
                    QStringLiteral("ws_auth_unauthorized"));
            co_return;
        }
        scheduleReconnect();
        co_return;
    }
    // Quietly, so that connect does not take the pending state for an attempt under way.
    if (m_status == RealtimeStatus::reconnecting)
        m_status = RealtimeStatus::disconnected;
    co_await connect();
}

void ConnectionManager::handleConnect()
{
    m_backoff->reset();
    // Set before the topics are sent and before the record is written, so a subscribe call made
    // from the status callback already sends, and the record shows connected.
    setStatus(RealtimeStatus::connected);
    m_heartbeat.start();
    record(QStringLiteral("ws_connected"));
    if (m_telemetry.upload)
        m_telemetry.upload();
    // Sends every topic kept so far, including those that subscribe only stored while there was no
    // connection.
    for (const QString &topic : std::as_const(m_topics)) {
        m_socket->send(RealtimeMessage { .action = QStringLiteral("subscribe"),
                                         .topic = topic,
                                         .correlationId = QStringLiteral("re-sub-") + realtimeMillisText() }
                               .toJson());
    }
}

// Reached both when the socket reports a loss and when the heartbeat gives up. In the second case
// the socket may still count as open, hence the disconnect before a new attempt is planned.
void ConnectionManager::handleDisconnect()
{
    m_heartbeat.stop();
    m_socket->disconnect();
    setStatus(RealtimeStatus::disconnected);
    if (m_manualDisconnect || m_disposed)
        return;
    record(QStringLiteral("ws_disconnected"), LogLevel::warning);
    scheduleReconnect();
}

// The flag and the epoch cover different things: the flag stops handleDisconnect from scheduling a
// retry when the socket reports its closing, the epoch ends a coroutine still waiting for a token
// or a ticket. The topics are kept and sent again after the next connect.
void ConnectionManager::disconnect()
{
    m_manualDisconnect = true;
    ++m_epoch;
    m_reconnectTimer.reset();
    m_heartbeat.stop();
    m_socket->disconnect();
    m_backoff->reset();
    setStatus(RealtimeStatus::disconnected);
}

void ConnectionManager::subscribe(const QString &topic)
{
    // The topic is stored once however often it is asked for, so a reconnect sends it once. While
    // connected, each call still sends its own request.
    if (!m_topics.contains(topic))
        m_topics.append(topic);
    if (m_status == RealtimeStatus::connected) {
        m_socket->send(RealtimeMessage { .action = QStringLiteral("subscribe"),
                                         .topic = topic,
                                         .correlationId = realtimeMillisText() }
                               .toJson());
    }
}

// Final, since m_disposed is never cleared and connect then returns at once. The listeners are
// cancelled before the socket is disposed, so its closing is not reported here, and the status
// callback is not called either.
void ConnectionManager::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_epoch;
    m_messagesSub.cancel();
    m_connectedSub.cancel();
    m_eventsSub.cancel();
    m_reconnectTimer.reset();
    m_heartbeat.stop();
    m_socket->dispose();
}

void ConnectionManager::onRawMessage(const QString &text)
{
    // Pongs are taken out first. Any other text is parsed a second time as an event, and one that
    // is not a valid event is dropped without a record.
    if (const auto message = EventParser::parseRawMessage(text);
        message && message->action == QStringLiteral("pong")) {
        m_heartbeat.receivedPong();
        return;
    }
    if (auto event = EventParser::parseEvent(text))
        m_dispatcher->dispatch(std::move(*event));
}

void ConnectionManager::onConnectionEvent(const WebSocketConnectionEvent &event)
{
    Json extra = Json::object();
    if (event.closeCode)
        extra["close_code"] = *event.closeCode;
    if (event.closeReason)
        extra["close_reason"] = *event.closeReason;
    std::optional<Failure> failure;
    if (event.error)
        failure = Failure { QStringLiteral("WebSocketException"), *event.error };
    // A kind "x_failed" is recorded as "ws_x_failed" at warning level; a kind without "failed" in
    // it goes out as info.
    record(QStringLiteral("ws_") + event.kind,
           event.kind.contains(QLatin1String("failed")) ? LogLevel::warning : LogLevel::info,
           1.0,
           failure,
           extra);
}

// Calls the callback even when the status has not changed, so listeners must accept repeats. It
// runs inside the call, before the caller's next step.
void ConnectionManager::setStatus(RealtimeStatus status)
{
    m_status = status;
    if (m_onStatus)
        m_onStatus(status);
}

void ConnectionManager::record(const QString &event,
                               LogLevel level,
                               double value,
                               const std::optional<Failure> &failure,
                               const Json &extra)
{
    if (!m_telemetry.record)
        return;
    Json fields = Json::object();
    fields["event"] = event;
    fields["level"] = logLevelLabel(level);
    fields["attempt"] = m_backoff->attempt();
    fields["status"] = realtimeStatusName(m_status);
    fields["connection_session_id"] = m_sessionId;
    if (failure) {
        fields["error_type"] = failure->type;
        fields["error_message"] = redactRealtimeSecrets(failure->message);
    }
    // Copied last, so an extra field with the same key, such as "attempt", replaces the common
    // one.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fields[it.key()] = it.value();
    m_telemetry.record(event, level, fields, value);
}

RealtimeTopicStream RealtimeRepository::subscribeToTopic(const QString &tenantId,
                                                         const QString &topicName)
{
    // Tenant "t1" and topic "orders" subscribe "tenant/t1/orders" at the server, while the local
    // stream is asked for by the bare name "orders".
    m_manager->subscribe(QStringLiteral("tenant/") + tenantId + QLatin1Char('/') + topicName);
    return m_dispatcher->onTopic(topicName);
}

} // namespace korvane
