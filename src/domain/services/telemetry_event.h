#pragma once

#include "domain/services/log_level.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// One entry of the telemetry log (immutable).
class TelemetryEvent
{
public:
    // `data` is an object of the entry's fields; without a correlation id the entry gets a new one.
    explicit TelemetryEvent(QString event,
                            Json data = Json::object(),
                            LogLevel level = LogLevel::info,
                            std::optional<QString> correlationId = std::nullopt);

    // "sale_checkout", or "error:" followed by a context.
    const QString &event() const { return m_event; }
    // Local time the entry was built.
    const QDateTime &timestamp() const { return m_timestamp; }
    const Json &data() const { return m_data; }
    LogLevel level() const { return m_level; }
    const QString &correlationId() const { return m_correlationId; }

    // event, timestamp (local ISO-8601 without zone), level (label), correlationId, then every
    // data field in its own order; a data field named like one of the four replaces it in place.
    Json toJson() const;
    // The text of the "error_message" field, if there is one.
    std::optional<QString> errorMessage() const;
    // "❌ [ERROR] error:checkout (corr:ERR-131F88)".
    QString consoleLine() const;

    // 16 characters of 0-9, A-Z, a-z taken from the bytes of a new UUID v4.
    static QString generateCorrelationId();

private:
    QString m_event;
    QDateTime m_timestamp;
    Json m_data;
    LogLevel m_level;
    QString m_correlationId;
};

} // namespace korvane
