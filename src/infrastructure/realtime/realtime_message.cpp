/*
 * Translates between JSON text and the realtime messages and events, and decides which events a
 * topic's listeners hear. Incoming text is decoded to an object and then read field by field by
 * fromMap; a field of the wrong kind rejects the whole input, while an absent or null one is
 * accepted. EventParser wraps both steps and turns exceptions into an empty result, so a malformed
 * text costs only itself. Parsed events later pass through the filter that
 * RealtimeTopicStream::listen puts before each listener.
 */
#include "infrastructure/realtime/realtime_message.h"

#include "platform/clock/clock.h"

#include <array>
#include <utility>

namespace korvane {

namespace {

// A text field: absent or null gives nothing, a text its value, any other kind fails.
bool realtimeReadText(const Json &map, const char *key, std::optional<QString> &out)
{
    const auto it = map.find(key);
    // True here means only that nothing is wrong with the field; out stays unset, which is how
    // callers tell an absent field from an empty text.
    if (it == map.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

// Follows the same rule as realtimeReadText, for nested objects: null leaves out unset, while an
// array or a number fails.
bool realtimeReadObject(const Json &map, const char *key, std::optional<Json> &out)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return true;
    if (!it->is_object())
        return false;
    out = *it;
    return true;
}

std::optional<Json> realtimeDecodeObject(const QString &text)
{
    std::optional<Json> decoded = json::parse(text.toUtf8());
    // Valid JSON that is not an object, such as [1], is refused as well, so callers can look up
    // keys without checking the kind again.
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

} // namespace

Json RealtimeMessage::toMap() const
{
    Json map = Json::object();
    // Holds pointers to the members, not copies. Below, *value is the optional and **value its
    // text, so unset fields are left out: a message with only an action gives {"action":"ping"}.
    const std::array<std::pair<const char *, const std::optional<QString> *>, 6> texts { {
            { "action", &action },
            { "topic", &topic },
            { "correlationId", &correlationId },
            { "status", &status },
            { "message", &message },
            { "event", &event },
    } };
    for (const auto &[key, value] : texts) {
        if (*value)
            map[key] = **value;
    }
    if (data)
        map["data"] = *data;
    return map;
}

QString RealtimeMessage::toJson() const
{
    return QString::fromStdString(json::dump(toMap()));
}

// All or nothing: {"action":5} gives no message at all, while {} gives one with every field unset.
std::optional<RealtimeMessage> RealtimeMessage::fromMap(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    RealtimeMessage message;
    if (!realtimeReadText(map, "action", message.action)
        || !realtimeReadText(map, "topic", message.topic)
        || !realtimeReadText(map, "correlationId", message.correlationId)
        || !realtimeReadText(map, "status", message.status)
        || !realtimeReadText(map, "message", message.message)
        || !realtimeReadText(map, "event", message.event)
        || !realtimeReadObject(map, "data", message.data))
        return std::nullopt;
    return message;
}

// Unlike a message, an event writes every field, with empty texts where nothing was given.
Json RealtimeEvent::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["type"] = type;
    map["tenantId"] = tenantId;
    map["timestamp"] = json::toIso8601(timestamp);
    map["payload"] = payload;
    map["version"] = version;
    map["correlationId"] = correlationId;
    return map;
}

QString RealtimeEvent::toJson() const
{
    return QString::fromStdString(json::dump(toMap()));
}

QString RealtimeEvent::toString() const
{
    // The four texts are filled in by a single arg call, so a "%2" inside an id is not mistaken
    // for a placeholder.
    return QStringLiteral("RealtimeEvent(id: %1, type: %2, tenantId: %3, correlationId: %4)")
            .arg(id, type, tenantId, correlationId);
}

std::optional<RealtimeEvent> RealtimeEvent::fromMap(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    std::optional<QString> id, type, tenantId, timestamp, correlationId;
    std::optional<Json> payload;
    if (!realtimeReadText(map, "id", id) || !realtimeReadText(map, "type", type)
        || !realtimeReadText(map, "tenantId", tenantId)
        || !realtimeReadText(map, "timestamp", timestamp)
        || !realtimeReadObject(map, "payload", payload)
        || !realtimeReadText(map, "correlationId", correlationId))
        return std::nullopt;
    RealtimeEvent event;
    if (const auto it = map.find("version"); it != map.end() && !it->is_null()) {
        // Only a whole JSON number passes: 2 is accepted, 2.0 and "2" reject the event. Without a
        // version the member keeps its default.
        if (!it->is_number_integer())
            return std::nullopt;
        event.version = it->get<qint64>();
    }
    event.id = id.value_or(QString());
    event.type = type.value_or(QString());
    event.tenantId = tenantId.value_or(QString());
    // A timestamp that is absent or cannot be read does not reject the event; the present time of
    // the clock takes its place. A timestamp that is not a text has already failed above.
    std::optional<QDateTime> when;
    if (timestamp)
        when = json::readDateTime(*timestamp);
    event.timestamp = when.value_or(Clock::instance().now());
    if (payload)
        event.payload = *payload;
    event.correlationId = correlationId.value_or(QString());
    return event;
}

// There is no default label, so a compiler can warn when a new status is not handled. The last
// return also serves any value outside the enumeration.
QString realtimeStatusName(RealtimeStatus status)
{
    switch (status) {
    case RealtimeStatus::connecting:
        return QStringLiteral("connecting");
    case RealtimeStatus::connected:
        return QStringLiteral("connected");
    case RealtimeStatus::reconnecting:
        return QStringLiteral("reconnecting");
    case RealtimeStatus::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

// A result does not mean that the text was meant as a message: {"x":1} also gives one, with every
// field unset. Callers must look at the action.
std::optional<RealtimeMessage> EventParser::parseRawMessage(const QString &text)
{
    try {
        const std::optional<Json> map = realtimeDecodeObject(text);
        return map ? RealtimeMessage::fromMap(*map) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<RealtimeEvent> EventParser::parseEvent(const QString &text)
{
    try {
        const std::optional<Json> map = realtimeDecodeObject(text);
        // Asks only whether the keys are there, not for their values. With "payload":null the
        // event still passes and keeps its default payload; without the key it is refused.
        if (!map || !map->contains("type") || !map->contains("tenantId")
            || !map->contains("payload"))
            return std::nullopt;
        return RealtimeEvent::fromMap(*map);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Matches by words found anywhere in the type, regardless of case: "SaleCompleted" is lowered to
// "salecompleted", contains "sale" and so belongs to "orders". A type can belong to several
// topics, as "order.payment" does to "orders" and "payments". The topic name itself must match
// exactly, and an unlisted one hears nothing, so a new topic needs an entry here.
bool realtimeTopicMatches(const QString &topicName, const QString &type)
{
    static const std::array<std::pair<const char *, QStringList>, 10> words { {
            { "orders", { QStringLiteral("order"), QStringLiteral("sale") } },
            { "inventory", { QStringLiteral("inventory"), QStringLiteral("price") } },
            { "payments", { QStringLiteral("payment") } },
            { "customers", { QStringLiteral("customer") } },
            { "notifications", { QStringLiteral("notification") } },
            { "backup", { QStringLiteral("backup") } },
            { "auth", { QStringLiteral("user"), QStringLiteral("auth"), QStringLiteral("log") } },
            { "hardware", { QStringLiteral("hardware"), QStringLiteral("print") } },
            { "settings", { QStringLiteral("setting") } },
            { "reports", { QStringLiteral("report") } },
    } };
    const QString lower = type.toLower();
    for (const auto &[name, list] : words) {
        if (topicName != QLatin1String(name))
            continue;
        for (const QString &word : list) {
            if (lower.contains(word))
                return true;
        }
        return false;
    }
    return false;
}

RealtimeEventStream::Subscription
RealtimeTopicStream::listen(std::function<void(const RealtimeEvent &)> onEvent,
                            std::function<void()> onDone) const
{
    // The topic is copied into the filter, so this stream object may go before the subscription
    // does. The caller must keep the returned subscription, since dropping it cancels the
    // listener, and onEvent must be callable, as it is called without a check. The end is passed
    // on unfiltered.
    return m_source->listen(
            [topic = m_topic, onEvent = std::move(onEvent)](const RealtimeEvent &event) {
                if (realtimeTopicMatches(topic, event.type))
                    onEvent(event);
            },
            std::move(onDone));
}

} // namespace korvane
