#pragma once

// The operating system's command-line queries that the program's Windows form runs through
// PowerShell. Each query is named, not written out, so an implementation answers it with its
// own system's tools in the shape the PowerShell script would print: on Linux the print queues
// come from the spooler's own client and the serial-port names from the serial-port library.

#include "platform/errors/app_error.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace korvane {

class TimerSource;

enum class SystemShellQuery {
    // Compact JSON: every print queue as {"name", "port", "isDefault"}; "[]" when there is none.
    printers,
    // Compact JSON: every serial port the system knows as {"port", "name"} (its friendly name).
    serialPortNames,
    // The free bytes of the system volume (drive C on Windows, the root volume here), as one
    // decimal integer.
    freeDiskBytes,
    // The machine's total physical memory in bytes, as one decimal integer.
    totalMemoryBytes,
};

// What a query printed and how it ended; both texts as the command wrote them.
struct SystemShellResult
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// The query could not be run to its end: its command did not start or ran out of time (and was
// stopped).
class SystemShellError : public AppError
{
public:
    enum class Kind { notStarted, timedOut };

    SystemShellError(Kind kind, QString message)
        : AppError(std::move(message))
        , m_kind(kind)
    { }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class SystemShell
{
public:
    virtual ~SystemShell() = default;

    // Throws SystemShellError when the query's command cannot start or outlives `timeoutMs`.
    virtual QCoro::Task<SystemShellResult> run(SystemShellQuery query, int timeoutMs) = 0;

    // Starts `program` with `arguments` (never one command line, so no argument is read by a
    // shell) as a process that outlives this one; false when it could not start.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

    // Hands a file to the desktop's opener, as Explorer opens a double-clicked file; false when
    // no opener took it.
    virtual bool openFile(const QString &path) = 0;

    // This system's shell.
    static std::shared_ptr<SystemShell> system();
};

// The Linux answers. The serial ports come from `listPorts` (the serial-port library's own list
// unless given: it never lists pseudo-terminals).
class PosixSystemShell final : public SystemShell
{
public:
    struct Options
    {
        // By full path, so the search path cannot put another program in its place.
        QString lpstatProgram = QStringLiteral("/usr/bin/lpstat");
        QString dfProgram = QStringLiteral("/usr/bin/df");
        // Where the total memory is read ("MemTotal: N kB").
        QString meminfoPath = QStringLiteral("/proc/meminfo");
        std::function<QStringList()> listPorts;
        // Where the time limit gets its timer; the event loop's when null.
        TimerSource *timers = nullptr;
    };

    PosixSystemShell();
    explicit PosixSystemShell(Options options);

    QCoro::Task<SystemShellResult> run(SystemShellQuery query, int timeoutMs) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    bool openFile(const QString &path) override;

    // The lines of `lpstat -d -v` as the printers query's JSON.
    static QString printersJson(const QString &lpstatOutput);

private:
    // Runs `program` to its end within `timeoutMs` (killed after it) with the C locale.
    QCoro::Task<SystemShellResult>
    runProgram(QString program, QStringList arguments, int timeoutMs);
    QCoro::Task<SystemShellResult> runLpstat(int timeoutMs);
    QCoro::Task<SystemShellResult> freeDiskBytes(int timeoutMs);
    SystemShellResult totalMemoryBytes() const;
    SystemShellResult serialPortNames() const;

    Options m_options;
};

} // namespace korvane
