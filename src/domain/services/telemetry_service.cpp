#include "domain/services/telemetry_service.h"

#include "domain/events/transaction_event_scope.h"
#include "platform/logging/log_categories.h"
#include "platform/logging/process_memory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QThread>

namespace korvane {

namespace {

const QString kLogFileName = QStringLiteral("telemetry_logs.jsonl");

// Resident memory of the process in mebibytes, where the platform tells it.
std::optional<double> residentMemoryMb()
{
    const std::optional<qint64> bytes = processResidentBytes();
    if (!bytes)
        return std::nullopt;
    return double(*bytes) / (1024.0 * 1024.0);
}

// The words of a key: split at separators and at lower-to-upper case changes, lower-cased
// ("adminPinCode" -> admin, pin, code; "sms_api_key" -> sms, api, key).
QStringList keyWords(const QString &key)
{
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (!c.isLetterOrNumber()) {
            if (!word.isEmpty())
                words << std::exchange(word, {});
            continue;
        }
        if (c.isUpper() && !word.isEmpty() && key.at(i - 1).isLower())
            words << std::exchange(word, {});
        word += c.toLower();
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

bool isSecretKey(const QString &key)
{
    static const QStringList secretWords = {
        QStringLiteral("token"),         QStringLiteral("tokens"),  QStringLiteral("password"),
        QStringLiteral("passwords"),     QStringLiteral("passwd"),  QStringLiteral("pwd"),
        QStringLiteral("passcode"),      QStringLiteral("pin"),     QStringLiteral("pincode"),
        QStringLiteral("secret"),        QStringLiteral("secrets"), QStringLiteral("apikey"),
        QStringLiteral("authorization"), QStringLiteral("cookie"),  QStringLiteral("credential"),
        QStringLiteral("credentials"),   QStringLiteral("otp"),     QStringLiteral("cvv"),
    };
    // Written as one word ("accesstoken", "adminpassword").
    static const QStringList secretEndings = {
        QStringLiteral("token"),
        QStringLiteral("password"),
        QStringLiteral("secret"),
        QStringLiteral("apikey"),
    };
    static const QStringList keyQualifiers = {
        QStringLiteral("api"),    QStringLiteral("private"), QStringLiteral("access"),
        QStringLiteral("secret"), QStringLiteral("signing"),
    };
    const QStringList words = keyWords(key);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (secretWords.contains(word))
            return true;
        for (const QString &ending : secretEndings) {
            if (word.endsWith(ending))
                return true;
        }
        if (word == QLatin1String("key") && i > 0 && keyQualifiers.contains(words.at(i - 1)))
            return true;
    }
    return false;
}

// Copies `value` with every field that names a secret replaced by "***", at any depth.
Json redactSecrets(const Json &value)
{
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto &[key, field] : value.items()) {
            const bool secret = !field.is_null() && isSecretKey(QString::fromStdString(key));
            out[key] = secret ? Json("***") : redactSecrets(field);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(redactSecrets(item));
        return out;
    }
    return value;
}

QString firstLines(const QString &text, int count)
{
    return text.split(QLatin1Char('\n')).mid(0, count).join(QLatin1Char('\n'));
}

} // namespace

TelemetryService::TelemetryService(QObject *parent)
    : QObject(parent)
{ }

TelemetryService::~TelemetryService() = default;

TelemetryService &TelemetryService::instance()
{
    // Never destroyed: the error boundary may log while static objects are torn down. It lives on
    // the application's thread even when a worker's message is what first asks for it.
    static TelemetryService *service = [] {
        auto *created = new TelemetryService;
        if (const QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *service;
}

void TelemetryService::configure(const QString &documentsFolder)
{
    const QString folder = documentsFolder.isEmpty()
            ? QString()
            : QDir(documentsFolder).filePath(QStringLiteral("telemetry"));
    m_logFilePath = !folder.isEmpty() && QDir().mkpath(folder) ? QDir(folder).filePath(kLogFileName)
                                                               : kLogFileName;
    m_needsLineBreak = false;
    QFile file(m_logFilePath);
    if (file.size() > 0 && file.open(QIODevice::ReadOnly) && file.seek(file.size() - 1))
        m_needsLineBreak = file.read(1) != "\n";
    file.close();
    // A file left longer by an earlier run is brought back to the bound at once.
    trimLog();
}

void TelemetryService::setWarningSink(WarningSink sink)
{
    m_warningSink = std::move(sink);
}

void TelemetryService::setCrashForwarder(CrashForwarder forwarder)
{
    m_crashForwarder = std::move(forwarder);
}

void TelemetryService::logEvent(const QString &event, const Json &data)
{
    write(TelemetryEvent(event, withMemoryUse(data), LogLevel::info));
}

void TelemetryService::logStructured(const QString &event,
                                     LogLevel level,
                                     const Json &data,
                                     std::optional<QString> correlationId)
{
    write(TelemetryEvent(event, withMemoryUse(data), level, std::move(correlationId)));
}

void TelemetryService::logError(const ErrorInfo &error,
                                const QString &stackTrace,
                                const QString &context,
                                LogErrorOptions options)
{
    if (!isOwnThread()) {
        QMetaObject::invokeMethod(
                this,
                [this, error, stackTrace, context, options] {
                    logError(error, stackTrace, context, options);
                },
                Qt::QueuedConnection);
        return;
    }
    if (options.level >= LogLevel::error && !isExpectedError(error)) {
        CrashReport report;
        report.errorType = error.type;
        report.message = error.text;
        report.stackTrace = stackTrace;
        report.level = logLevelName(options.level);
        report.tags = { { QStringLiteral("context"), context },
                        { QStringLiteral("level"), logLevelName(options.level) },
                        { QStringLiteral("correlationId"),
                          options.correlationId.value_or(QStringLiteral("none")) } };
        if (options.correlationId)
            report.tags.append({ QStringLiteral("error_reference"), *options.correlationId });
        forwardCrash(report);
    }
    logStructured(QStringLiteral("error:") + context,
                  options.level,
                  Json { { "error_type", error.type },
                         { "error_message", error.text },
                         { "stack_trace", firstLines(stackTrace, kStackTraceLines) },
                         { "context", context } },
                  options.correlationId);
}

void TelemetryService::forwardCrash(const CrashReport &report)
{
    if (!m_crashForwarder)
        return;
    try {
        m_crashForwarder(report);
    } catch (...) {
        // The crash reporter is best effort; the entry is in the log either way.
    }
}

bool TelemetryService::isExpectedError(const ErrorInfo &error)
{
    static const char *const markers[] = {
        "session expired",
        "status: 401",
        "status: 403",
        "status: 408",
        "database_closed",
        "transaction_closed",
        "databaseclosedexception",
        "zaman aşımına uğradı",
        "no internet connection",
        "network is unreachable",
        "connection refused",
        "failed host lookup",
        // Qt's own texts for the socket errors of an unreachable peer.
        "host not found",
        "network unreachable",
        "socket operation timed out",
        "remote host closed",
    };
    const QString text = error.describe().toLower();
    return std::any_of(std::begin(markers), std::end(markers), [&text](const char *marker) {
        return text.contains(QString::fromUtf8(marker));
    });
}

bool TelemetryService::isOwnThread() const
{
    return QThread::currentThread() == thread();
}

Json TelemetryService::withMemoryUse(const Json &data) const
{
    Json fields = Json::object();
    if (const std::optional<double> rss = residentMemoryMb())
        fields["rss_mb"] = QString::number(*rss, 'f', 2);
    if (data.is_object()) {
        const Json redacted = redactSecrets(data);
        for (const auto &[key, value] : redacted.items())
            fields[key] = value;
    } else if (!data.is_null()) {
        fields["value"] = redactSecrets(data);
    }
    return fields;
}

void TelemetryService::write(const TelemetryEvent &entry)
{
    if (!isOwnThread()) {
        QMetaObject::invokeMethod(
                this, [this, entry] { write(entry); }, Qt::QueuedConnection);
        return;
    }
    try {
        Q_EMIT logged(entry);
    } catch (...) {
        // A listener's failure is its own; the entry still goes everywhere else.
    }
    qCInfo(lcTelemetry).noquote() << entry.consoleLine();
    appendToFile(entry);

    if (entry.level() >= LogLevel::warning && m_warningSink) {
        // The sink stores the entry in the database: inside a transaction that write would join
        // the caller's transaction, so it waits for the next turn, when the transaction is over.
        if (TransactionEventScope::current()) {
            QMetaObject::invokeMethod(
                    this, [this, entry] { callWarningSink(entry); }, Qt::QueuedConnection);
        } else {
            callWarningSink(entry);
        }
    }
}

void TelemetryService::appendToFile(const TelemetryEvent &entry)
{
    if (m_logFilePath.isEmpty())
        return;
    try {
        QByteArray line = QByteArray::fromStdString(json::dump(entry.toJson()));
        line += '\n';
        if (m_needsLineBreak)
            line.prepend('\n');
        QFile file(m_logFilePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        if (file.write(line) != line.size())
            return;
        file.close();
        m_needsLineBreak = false;
    } catch (...) {
        return; // the entry is then missing from the file only
    }
    // The trim runs synchronously, between two appends: no line written meanwhile can be lost,
    // and a burst of entries never grows the file past kKeptLines + kTrimEvery lines.
    if (++m_writeCount % kTrimEvery == 0)
        trimLog();
}

void TelemetryService::trimLog()
{
    QFile file(m_logFilePath);
    if (m_logFilePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();
    // Walk back over kKeptLines line breaks (not counting the final one): what follows the last
    // of them is what we keep.
    qsizetype position = content.size();
    if (position > 0 && content.at(position - 1) == '\n')
        --position;
    int breaks = 0;
    while (position > 0) {
        if (content.at(position - 1) == '\n' && ++breaks == kKeptLines)
            break;
        --position;
    }
    if (position == 0)
        return;
    QSaveFile out(m_logFilePath);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(content.constData() + position, content.size() - position);
    out.commit();
}

void TelemetryService::callWarningSink(const TelemetryEvent &entry)
{
    // A sink that logs a warning of its own (its store failed) must not feed itself again.
    if (!m_warningSink || m_inWarningSink)
        return;
    m_inWarningSink = true;
    try {
        m_warningSink(entry);
    } catch (...) {
        qCInfo(lcTelemetry).noquote() << QStringLiteral("[TelemetryService] Callback error: ")
                        + ErrorInfo::from(std::current_exception()).describe();
    }
    m_inWarningSink = false;
}

} // namespace korvane
