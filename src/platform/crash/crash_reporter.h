#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QMutex>
#include <QString>

#include <exception>
#include <memory>

namespace korvane {

enum class CrashLevel { Debug, Info, Warning, Error, Fatal };

// The level's name as the crash-report service spells it ("fatal", "error", ...).
QString crashLevelName(CrashLevel level);

using CrashTags = QMap<QString, QString>;

// One report: an exception (with its type) or a message, with the scope's tags merged in.
struct CrashEvent
{
    QString exceptionType; // empty for a message
    QString message;
    CrashLevel level = CrashLevel::Error;
    CrashTags tags;
    CrashTags extra; // context entries such as "trace"
    QString stackTrace;

    bool isException() const { return !exceptionType.isEmpty(); }
};

struct CrashReporterOptions
{
    // The service's project address; empty turns reporting off.
    QString dsn = {};
    QString environment = QStringLiteral("production");
    // The program's version: the release and the client name carry it.
    QString version = {};
};

// Where errors that nobody handled, and the program's own fatal messages, are reported. Nothing
// here ever throws to its caller: a failing report is dropped. The scope tags set with setTag()
// ride along on every later report; an event's own tag of the same name wins. Safe to call from
// any thread.
class CrashReporter
{
public:
    virtual ~CrashReporter() = default;

    void captureException(const QString &type,
                          const QString &message,
                          const CrashTags &tags = {},
                          const QString &stackTrace = {}) noexcept;
    // The exception's dynamic type names the report.
    void captureException(const std::exception &error,
                          const CrashTags &tags = {},
                          const QString &stackTrace = {}) noexcept;
    void captureMessage(const QString &text,
                        CrashLevel level = CrashLevel::Info,
                        const CrashTags &tags = {},
                        const CrashTags &extra = {}) noexcept;
    // A message the user asked to send: finishes only once the service has taken it, and throws
    // AppError (with a Turkish text) when reporting is off or the service refused it.
    virtual QCoro::Task<> sendMessage(QString text, CrashLevel level, CrashTags tags);
    void setTag(const QString &key, const QString &value);
    CrashTags scopeTags() const;

    // False for the reporter that is off (no address configured).
    virtual bool isEnabled() const = 0;

    // The process-wide reporter: off until one is installed.
    static CrashReporter &instance();
    // nullptr turns reporting off again.
    static void setInstance(std::shared_ptr<CrashReporter> reporter);
    // The HTTP reporter for a usable address, the reporter that is off otherwise.
    static std::shared_ptr<CrashReporter> create(const CrashReporterOptions &options);

    // The text sendMessage fails with while reporting is off.
    static QString disabledText();

protected:
    // Hands one finished event on; must return at once.
    virtual void deliver(const CrashEvent &event) = 0;
    // The event with the scope tags merged under its own.
    CrashEvent withScope(CrashEvent event) const;

private:
    void capture(CrashEvent event) noexcept;

    mutable QMutex m_mutex;
    CrashTags m_scope;
};

} // namespace korvane
