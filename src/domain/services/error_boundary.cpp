#include "domain/services/error_boundary.h"

#include "domain/services/telemetry_service.h"

#include <QMessageLogContext>
#include <QStringList>

#include <cstdlib>

namespace korvane {

namespace {

const QString kQtMessageTag = QStringLiteral("qt_message");
const QString kUnhandledContext = QStringLiteral("unhandled_async_error");

QtMessageHandler s_previousMessageHandler = nullptr;
std::terminate_handler s_previousTerminate = nullptr;
bool s_installed = false;

// Conditions the platform reports loudly that do not break the program: no platform plugin (a
// headless run), a layout that overflowed.
bool isBenignCondition(const QString &text)
{
    return text.contains(QLatin1String("platform plugin"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("overflowed"), Qt::CaseInsensitive);
}

QString qtMessageTypeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("QtDebugMsg");
    case QtInfoMsg:
        return QStringLiteral("QtInfoMsg");
    case QtWarningMsg:
        return QStringLiteral("QtWarningMsg");
    case QtCriticalMsg:
        return QStringLiteral("QtCriticalMsg");
    case QtFatalMsg:
        return QStringLiteral("QtFatalMsg");
    }
    return QStringLiteral("QtMessage");
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message raised while one is being logged goes the plain way, or logging would recurse.
    static thread_local bool handling = false;
    if (handling || type == QtDebugMsg || type == QtInfoMsg) {
        if (s_previousMessageHandler)
            s_previousMessageHandler(type, context, message);
        return;
    }
    handling = true;
    ErrorBoundary::handleQtMessage(type, context, message);
    handling = false;
}

[[noreturn]] void terminateHandler()
{
    static thread_local bool terminating = false;
    if (!terminating) {
        terminating = true;
        const std::exception_ptr error = std::current_exception();
        const QString text = error ? ErrorInfo::from(error).describe()
                                   : QStringLiteral("Unknown isolate error");
        ErrorBoundary::reportUncaughtError(text, currentStackTrace(1));
        if (s_previousTerminate)
            s_previousTerminate();
    }
    std::abort();
}

} // namespace

QString ErrorBoundary::generateErrorReference(const QString &errorText)
{
    quint32 h = 0;
    for (const QChar unit : errorText) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    if (h == 0)
        h = 1;
    return QStringLiteral("ERR-")
            + QString::number(h % 0xFFFFFFu, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

void ErrorBoundary::install()
{
    if (s_installed)
        return;
    s_installed = true;
    s_previousMessageHandler = qInstallMessageHandler(messageHandler);
    s_previousTerminate = std::set_terminate(terminateHandler);
}

void ErrorBoundary::handleQtMessage(QtMsgType type,
                                    const QMessageLogContext &context,
                                    const QString &message)
{
    try {
        QStringList contextParts { kQtMessageTag,
                                   QStringLiteral("library:")
                                           + QString::fromUtf8(context.category ? context.category
                                                                                : "default") };
        if (context.file) {
            contextParts << QStringLiteral("context:") + QString::fromUtf8(context.file)
                            + QLatin1Char(':') + QString::number(context.line)
                            + (context.function
                                       ? QStringLiteral(" ") + QString::fromUtf8(context.function)
                                       : QString());
        }
        QString stack = currentStackTrace(3);
        if (stack.trimmed().isEmpty())
            stack = qFormatLogMessage(type, context, message);
        // Qt's warnings are advice, not failures; its criticals and fatals are failures.
        const LogLevel level = type == QtWarningMsg || isBenignCondition(message)
                ? LogLevel::warning
                : LogLevel::critical;
        TelemetryService::instance().logError(ErrorInfo(qtMessageTypeName(type), message),
                                              stack,
                                              contextParts.join(QStringLiteral(" | ")),
                                              { generateErrorReference(message), level });
    } catch (...) {
        // The boundary never throws.
    }
}

void ErrorBoundary::reportUnhandledError(const ErrorInfo &error,
                                         const QString &stackTrace,
                                         const QString &where)
{
    try {
        const QString context = where.isEmpty()
                ? kUnhandledContext
                : kUnhandledContext + QStringLiteral(" | where:") + where;
        TelemetryService::instance().logError(
                error,
                stackTrace,
                context,
                { generateErrorReference(error.text),
                  isBenignCondition(error.text) ? LogLevel::warning : LogLevel::critical });
    } catch (...) {
        // The boundary never throws.
    }
}

void ErrorBoundary::reportUncaughtError(const QString &errorText, const QString &stackText)
{
    try {
        const QString reference = generateErrorReference(errorText);
        TelemetryService &telemetry = TelemetryService::instance();
        telemetry.logStructured(
                QStringLiteral("isolate_uncaught_error"),
                LogLevel::critical,
                Json { { "error_message", errorText },
                       { "stack_trace",
                         stackText.split(QLatin1Char('\n')).mid(0, 10).join(QLatin1Char('\n')) } },
                reference);
        CrashReport report;
        report.kind = CrashReport::Kind::message;
        report.message = QStringLiteral("Uncaught isolate error: ") + errorText;
        report.stackTrace = stackText;
        report.level = QStringLiteral("fatal");
        report.tags
                = { { QStringLiteral("error_reference"), reference },
                    { QStringLiteral("error_source"), QStringLiteral("isolate_uncaught_error") } };
        report.contexts = Json { { "trace", stackText } };
        telemetry.forwardCrash(report);
    } catch (...) {
        // The boundary never throws.
    }
}

} // namespace korvane
