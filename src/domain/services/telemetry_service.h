#pragma once

#include "domain/services/log_level.h"
#include "domain/services/telemetry_event.h"
#include "platform/errors/diagnostics.h"
#include "platform/json/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace korvane {

// What the telemetry log hands to the crash reporter. The bootstrap wires the forwarder to the
// crash reporter: `exception` to captureException, `message` to captureMessage, each tag to
// setTag, `contexts` as extra context.
struct CrashReport
{
    enum class Kind { exception, message };

    Kind kind = Kind::exception;
    QString errorType;
    QString message;
    QString stackTrace;
    // "error", "critical" or "fatal".
    QString level;
    QList<std::pair<QString, QString>> tags;
    Json contexts = Json::object();
};

// The named arguments of TelemetryService::logError.
struct LogErrorOptions
{
    std::optional<QString> correlationId = std::nullopt;
    LogLevel level = LogLevel::error;
};

// The process-wide structured log. Each entry goes to the console as one line, to a JSON-lines
// file (`telemetry/telemetry_logs.jsonl` in the documents folder, kept at its last 1000 lines),
// to the `logged` signal and, from warning up, to the warning sink (the store the cloud upload
// reads). Errors also go to the crash reporter unless they are expected conditions of an offline
// workstation. Logging never throws to its caller because of the file, the sink or the crash
// reporter.
//
// Fields whose key names a secret (token, password, PIN, API key, ...) are written as "***".
//
// Entries are written on the thread the service lives on (the GUI thread); a call from another
// thread is handed over to it.
class TelemetryService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kKeptLines = 1000;
    static constexpr int kTrimEvery = 100;
    static constexpr int kStackTraceLines = 25;

    // Receives every entry from warning up; installed by the telemetry bridge, which stores it.
    using WarningSink = std::function<void(const TelemetryEvent &)>;
    using CrashForwarder = std::function<void(const CrashReport &)>;

    explicit TelemetryService(QObject *parent = nullptr);
    ~TelemetryService() override;

    // The single instance every service and the error boundary use; created on first use.
    static TelemetryService &instance();

    // Puts the log file in the folder "telemetry" of `documentsFolder`, created when missing; an
    // empty folder, or one that cannot be created, gives "telemetry_logs.jsonl" in the working
    // directory. Until configured, entries reach the console, the signal and the sinks only.
    void configure(const QString &documentsFolder);
    QString logFilePath() const { return m_logFilePath; }

    // An empty function clears them.
    void setWarningSink(WarningSink sink);
    void setCrashForwarder(CrashForwarder forwarder);

    // An info entry; its fields are "rss_mb" followed by `data`.
    void logEvent(const QString &event, const Json &data = Json::object());
    // An entry at `level`; its fields are "rss_mb" followed by `data`.
    void logStructured(const QString &event,
                       LogLevel level,
                       const Json &data = Json::object(),
                       std::optional<QString> correlationId = std::nullopt);
    // Logs "error:" + context with the error's class, text, the first 25 lines of the stack and
    // the context; from error up, and unless the error is an expected condition, also reports it
    // to the crash reporter.
    void logError(const ErrorInfo &error,
                  const QString &stackTrace,
                  const QString &context,
                  LogErrorOptions options = {});

    // Hands a report to the crash reporter; a failing reporter is ignored.
    void forwardCrash(const CrashReport &report);

    // Whether an error is a condition an offline or signed-out workstation meets in normal use
    // (expired session, no network, closed database): logged, but not reported as a crash.
    static bool isExpectedError(const ErrorInfo &error);

Q_SIGNALS:
    void logged(const korvane::TelemetryEvent &entry);

private:
    bool isOwnThread() const;
    Json withMemoryUse(const Json &data) const;
    void write(const TelemetryEvent &entry);
    void appendToFile(const TelemetryEvent &entry);
    void trimLog();
    void callWarningSink(const TelemetryEvent &entry);

    QString m_logFilePath;
    // The file's last line was cut short (a crash mid-append): start on a fresh line.
    bool m_needsLineBreak = false;
    quint64 m_writeCount = 0;
    WarningSink m_warningSink;
    CrashForwarder m_crashForwarder;
    bool m_inWarningSink = false;
};

} // namespace korvane
