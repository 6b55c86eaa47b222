#include "domain/services/telemetry_event.h"

#include "platform/clock/clock.h"

#include <QUuid>

namespace korvane {

namespace {

// Fields are always an object; a bare value is kept under "value".
Json asFields(Json data)
{
    if (data.is_null())
        return Json::object();
    if (data.is_object())
        return data;
    return Json { { "value", std::move(data) } };
}

} // namespace

TelemetryEvent::TelemetryEvent(QString event,
                               Json data,
                               LogLevel level,
                               std::optional<QString> correlationId)
    : m_event(std::move(event))
    , m_timestamp(Clock::instance().now())
    , m_data(asFields(std::move(data)))
    , m_level(level)
    , m_correlationId(correlationId ? std::move(*correlationId) : generateCorrelationId())
{ }

Json TelemetryEvent::toJson() const
{
    Json json = Json::object();
    json["event"] = m_event;
    json["timestamp"] = json::toIso8601(m_timestamp.toLocalTime());
    json["level"] = logLevelLabel(m_level);
    json["correlationId"] = m_correlationId;
    for (const auto &[key, value] : m_data.items())
        json[key] = value;
    return json;
}

std::optional<QString> TelemetryEvent::errorMessage() const
{
    const auto found = m_data.find("error_message");
    if (found == m_data.end() || found->is_null())
        return std::nullopt;
    return QString::fromStdString(found->is_string() ? found->get<std::string>() : found->dump());
}

QString TelemetryEvent::consoleLine() const
{
    return logLevelMarker(m_level) + QStringLiteral(" [") + logLevelLabel(m_level)
            + QStringLiteral("] ") + m_event + QStringLiteral(" (corr:") + m_correlationId
            + QLatin1Char(')');
}

QString TelemetryEvent::generateCorrelationId()
{
    static constexpr char alphabet[]
            = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    QString id;
    id.reserve(bytes.size());
    for (const char byte : bytes)
        id += QLatin1Char(alphabet[static_cast<unsigned char>(byte) % 62]);
    return id;
}

} // namespace korvane
