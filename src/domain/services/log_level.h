#pragma once

#include <QString>

namespace korvane {

// Severity of a telemetry entry; the order is used for comparisons.
enum class LogLevel { debug, info, warning, error, critical };

// "info", "error": the form crash-report tags use.
inline QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::warning:
        return QStringLiteral("warning");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::critical:
        return QStringLiteral("critical");
    }
    return QStringLiteral("info");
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
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("🔍");
    case LogLevel::info:
        return QStringLiteral("ℹ️");
    case LogLevel::warning:
        return QStringLiteral("⚠️");
    case LogLevel::error:
        return QStringLiteral("❌");
    case LogLevel::critical:
        return QStringLiteral("🚨");
    }
    return QStringLiteral("ℹ️");
}

} // namespace korvane
