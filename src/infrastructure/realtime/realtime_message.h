#pragma once

#include "infrastructure/realtime/broadcast_stream.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// A control frame of the realtime socket: subscriptions and pings from us, pongs from the
// server. Every field may be absent; absent ones are left out of the frame.
struct RealtimeMessage
{
    std::optional<QString> action;
    std::optional<QString> topic;
    std::optional<QString> correlationId;
    std::optional<QString> status;
    std::optional<QString> message;
    std::optional<QString> event;
    std::optional<Json> data; // an object

    Json toMap() const;
    QString toJson() const;
    // Nothing when a field has the wrong JSON kind.
    static std::optional<RealtimeMessage> fromMap(const Json &map);
};

// A change of business data on the server for one company.
struct RealtimeEvent
{
    QString id;
    QString type;
    QString tenantId;
    QDateTime timestamp;
    Json payload = Json::object();
    qint64 version = 1;
    QString correlationId;

    Json toMap() const;
    QString toJson() const;
    QString toString() const;
    // Absent and null fields take their defaults (an unreadable timestamp is now); nothing when
    // a field has the wrong JSON kind.
    static std::optional<RealtimeEvent> fromMap(const Json &map);
};

// The state of the realtime connection; the value names are written into its telemetry.
enum class RealtimeStatus { disconnected, connecting, connected, reconnecting };
QString realtimeStatusName(RealtimeStatus status);

namespace EventParser {
// Any JSON object; nothing for text that is not one or has a field of the wrong kind.
std::optional<RealtimeMessage> parseRawMessage(const QString &text);
// A JSON object with the keys "type", "tenantId" and "payload" (null values allowed).
std::optional<RealtimeEvent> parseEvent(const QString &text);
} // namespace EventParser

// Whether an event of `type` belongs to the topic `topicName`: the lower-cased type contains
// one of the topic's words. Unknown topics take nothing.
bool realtimeTopicMatches(const QString &topicName, const QString &type);

using RealtimeEventStream = BroadcastStream<RealtimeEvent>;

// A filtered view of the dispatcher's events; every listen() is its own subscription.
class RealtimeTopicStream
{
public:
    RealtimeTopicStream(RealtimeEventStream *source, QString topicName)
        : m_source(source)
        , m_topic(std::move(topicName))
    { }
    RealtimeEventStream::Subscription listen(std::function<void(const RealtimeEvent &)> onEvent,
                                             std::function<void()> onDone = {}) const;
    const QString &topicName() const { return m_topic; }

private:
    RealtimeEventStream *m_source;
    QString m_topic;
};

// Hands server events to listeners by topic, on a later turn and in the order dispatched.
// Must outlive the topic streams it gives out.
class EventDispatcher
{
public:
    void dispatch(RealtimeEvent event) { m_events.add(std::move(event)); }
    RealtimeTopicStream onTopic(const QString &topicName) { return { &m_events, topicName }; }
    RealtimeEventStream &events() { return m_events; }
    void dispose() { m_events.close(); }

private:
    RealtimeEventStream m_events;
};

} // namespace korvane
