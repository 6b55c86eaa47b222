/*
 * Turns exceptions and messages into events, adds the shared tags and hands them to a reporter.
 * The capture calls fill in a CrashEvent and pass it through capture(), which merges the scope
 * tags, calls the virtual deliver() and logs what that throws. sendMessage() merges and delivers
 * too, but lets its errors out to the awaiting caller. A process-wide slot with its own mutex
 * holds a do-nothing reporter until setInstance() puts another there, such as one picked by
 * create().
 */
#include "platform/crash/crash_reporter.h"

#include "platform/crash/http_crash_reporter.h"
#include "platform/crash/sentry_dsn.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <QDebug>

#include <typeinfo>

#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#endif

namespace korvane {
namespace {

class OffCrashReporter final : public CrashReporter
{
public:
    bool isEnabled() const override { return false; }

protected:
    void deliver(const CrashEvent &) override { }
};

QMutex &instanceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Callers hold instanceMutex() while they touch the slot. It never holds null, so instance()
// dereferences it unchecked.
std::shared_ptr<CrashReporter> &installedCrashReporter()
{
    static std::shared_ptr<CrashReporter> reporter = std::make_shared<OffCrashReporter>();
    return reporter;
}

// typeid on the reference gives the dynamic type, so a std::runtime_error caught as std::exception
// keeps its own name: "St13runtime_error" is demangled to "std::runtime_error".
QString typeName(const std::exception &error)
{
    const char *raw = typeid(error).name();
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. On failure
    // the raw name is used.
    std::unique_ptr<char, void (*)(void *)> demangled(
            abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
#endif
    return QString::fromUtf8(raw);
}

} // namespace

QString crashLevelName(CrashLevel level)
{
    switch (level) {
    case CrashLevel::Debug:
        return QStringLiteral("debug");
    case CrashLevel::Info:
        return QStringLiteral("info");
    case CrashLevel::Warning:
        return QStringLiteral("warning");
    case CrashLevel::Error:
        return QStringLiteral("error");
    case CrashLevel::Fatal:
        return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new level is not handled.
    return QStringLiteral("error");
}

void CrashReporter::captureException(const QString &type,
                                     const QString &message,
                                     const CrashTags &tags,
                                     const QString &stackTrace) noexcept
{
    CrashEvent event;
    event.exceptionType = type.isEmpty() ? QStringLiteral("Error") : type;
    event.message = message;
    event.tags = tags;
    event.stackTrace = stackTrace;
    capture(std::move(event));
}

void CrashReporter::captureException(const std::exception &error,
                                     const CrashTags &tags,
                                     const QString &stackTrace) noexcept
{
    // Building the two strings can throw, and an exception leaving a noexcept function would
    // terminate the program.
    try {
        captureException(typeName(error), QString::fromUtf8(error.what()), tags, stackTrace);
    } catch (...) {
        qCWarning(lcPlatform).noquote() << "Crash report dropped:" << currentErrorText();
    }
}

void CrashReporter::captureMessage(const QString &text,
                                   CrashLevel level,
                                   const CrashTags &tags,
                                   const CrashTags &extra) noexcept
{
    CrashEvent event;
    event.message = text;
    event.level = level;
    event.tags = tags;
    event.extra = extra;
    capture(std::move(event));
}

void CrashReporter::setTag(const QString &key, const QString &value)
{
    const QMutexLocker lock(&m_mutex);
    m_scope.insert(key, value);
}

CrashTags CrashReporter::scopeTags() const
{
    const QMutexLocker lock(&m_mutex);
    return m_scope;
}

QString CrashReporter::disabledText()
{
    return QStringLiteral("Hata raporlama adresi tanımlı değil.");
}

QCoro::Task<> CrashReporter::sendMessage(QString text, CrashLevel level, CrashTags tags)
{
    // Thrown inside a coroutine, so the error is kept in the task and surfaces when the caller
    // awaits it.
    if (!isEnabled())
        throw AppError(disabledText());
    CrashEvent event;
    event.message = std::move(text);
    event.level = level;
    event.tags = std::move(tags);
    deliver(withScope(std::move(event)));
    co_return;
}

CrashEvent CrashReporter::withScope(CrashEvent event) const
{
    // Inserting the event's map second lets it overwrite equal keys: scope {a:1, b:2} with event
    // {b:3} gives {a:1, b:3}. scopeTags() returns a copy, so m_mutex is free again before the
    // merge.
    CrashTags merged = scopeTags();
    merged.insert(event.tags);
    event.tags = std::move(merged);
    return event;
}

void CrashReporter::capture(CrashEvent event) noexcept
{
    try {
        deliver(withScope(std::move(event)));
    } catch (const std::exception &e) {
        qCWarning(lcPlatform).noquote() << "Report dropped:" << e.what();
    } catch (...) {
        qCWarning(lcPlatform).noquote() << "Report dropped";
    }
}

CrashReporter &CrashReporter::instance()
{
    const QMutexLocker lock(&instanceMutex());
    return *installedCrashReporter();
}

void CrashReporter::setInstance(std::shared_ptr<CrashReporter> reporter)
{
    const QMutexLocker lock(&instanceMutex());
    // Null becomes the off reporter, which keeps the slot dereferenceable.
    installedCrashReporter() = reporter ? std::move(reporter) : std::make_shared<OffCrashReporter>();
}

std::shared_ptr<CrashReporter> CrashReporter::create(const CrashReporterOptions &options)
{
    // A blank address is the ordinary way to switch reporting off and is not logged; one that
    // fails to parse is.
    if (options.dsn.trimmed().isEmpty())
        return std::make_shared<OffCrashReporter>();
    auto dsn = SentryDsn::parse(options.dsn);
    if (!dsn) {
        // The address itself is not printed: it carries the project key.
        qCWarning(lcPlatform).noquote() << "Unusable crash-report address; reporting is off";
        return std::make_shared<OffCrashReporter>();
    }
    return std::make_shared<HttpCrashReporter>(std::move(*dsn), options);
}

} // namespace korvane
