#pragma once

#include <QString>

#include <array>

namespace korvane {

// Severity of a telemetry entry; the order is used for comparisons.
enum class LogLevel { debug, info, warning, error, critical };

namespace detail {
struct LogLevelText
{
    const char *name;
    const char *marker;
};
inline constexpr std::array<LogLevelText, 5> kLogLevelTexts = { {
        { "debug", "🔍" },
        { "info", "ℹ️" },
        { "warning", "⚠️" },
        { "error", "❌" },
        { "critical", "🚨" },
} };
inline const LogLevelText &logLevelText(LogLevel level)
{
    return kLogLevelTexts.at(static_cast<std::size_t>(level));
}
} // namespace detail

// "info", "error": the form crash-report tags use.
inline QString logLevelName(LogLevel level)
{
    return QString::fromUtf8(detail::logLevelText(level).name);
}

// "INFO", "ERROR": the label of the console line and of the stored entry.
inline QString logLevelLabel(LogLevel level)
{
    return logLevelName(level).toUpper();
}

// "LogLevel.info".
inline QString toString(LogLevel level)
{
    return QStringLiteral("LogLevel.") + logLevelName(level);
}

// The console line's marker.
inline QString logLevelMarker(LogLevel level)
{
    return QString::fromUtf8(detail::logLevelText(level).marker);
}

} // namespace korvane
