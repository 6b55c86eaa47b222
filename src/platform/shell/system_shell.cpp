#include "platform/shell/system_shell.h"

#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/json/json.h"
#include "platform/serial/serial_port.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QProcessEnvironment>

#include <libserialport.h>

namespace korvane {

std::shared_ptr<SystemShell> SystemShell::system()
{
    static const auto shell = std::make_shared<PosixSystemShell>();
    return shell;
}

PosixSystemShell::PosixSystemShell()
    : PosixSystemShell(Options {})
{ }

PosixSystemShell::PosixSystemShell(Options options)
    : m_options(std::move(options))
{
    if (!m_options.listPorts)
        m_options.listPorts = [] { return SerialPortLister::system().listPorts(); };
}

QCoro::Task<SystemShellResult> PosixSystemShell::run(SystemShellQuery query, int timeoutMs)
{
    switch (query) {
    case SystemShellQuery::serialPortNames:
        co_return serialPortNames();
    case SystemShellQuery::totalMemoryBytes:
        co_return totalMemoryBytes();
    case SystemShellQuery::freeDiskBytes: {
        auto disk = freeDiskBytes(timeoutMs);
        co_return co_await std::move(disk);
    }
    case SystemShellQuery::printers:
        break;
    }
    auto lpstat = runLpstat(timeoutMs);
    co_return co_await std::move(lpstat);
}

bool PosixSystemShell::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool PosixSystemShell::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString PosixSystemShell::printersJson(const QString &lpstatOutput)
{
    static const QString defaultPrefix = QStringLiteral("system default destination: ");
    static const QString devicePrefix = QStringLiteral("device for ");
    QString defaultName;
    QList<std::pair<QString, QString>> queues;
    for (const QString &line : lpstatOutput.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(defaultPrefix)) {
            defaultName = trimmed.mid(defaultPrefix.size()).trimmed();
        } else if (trimmed.startsWith(devicePrefix)) {
            // "device for NAME: URI"; a queue name holds no colon or space.
            const QString rest = trimmed.mid(devicePrefix.size());
            const qsizetype colon = rest.indexOf(QLatin1String(": "));
            if (colon > 0)
                queues.append({ rest.left(colon), rest.mid(colon + 2).trimmed() });
        }
    }
    Json list = Json::array();
    for (const auto &[name, port] : queues)
        // Queue names ignore letter case, as PowerShell's comparison does.
        list.push_back(Json { { "name", name },
                              { "port", port },
                              { "isDefault", name.compare(defaultName, Qt::CaseInsensitive) == 0 } });
    return QString::fromStdString(json::dump(list));
}

QCoro::Task<SystemShellResult>
PosixSystemShell::runProgram(QString program, QStringList arguments, int timeoutMs)
{
    // Deleted on a later turn: the last reference may go while the process emits its signal.
    const std::shared_ptr<QProcess> process(new QProcess, [](QProcess *p) { p->deleteLater(); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The lines are read by their English wording.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(environment);
    Completer<bool> finished;
    QObject::connect(process.get(), &QProcess::finished, process.get(),
                     [finished](int, QProcess::ExitStatus) mutable { finished.complete(true); });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(),
                     [finished](QProcess::ProcessError error) mutable {
                         if (error == QProcess::FailedToStart)
                             finished.complete(false);
                     });
    process->start(program, arguments);
    TimerSource &timers = m_options.timers ? *m_options.timers : TimerSource::system();
    auto timedOut = std::make_shared<bool>(false);
    auto limit = timers.startSingleShot(timeoutMs, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    const bool started = co_await finished.future();
    limit.reset();
    if (!started)
        throw SystemShellError(SystemShellError::Kind::notStarted, process->errorString());
    if (*timedOut)
        throw SystemShellError(SystemShellError::Kind::timedOut,
                               QStringLiteral("%1 did not answer within %2 ms")
                                       .arg(program)
                                       .arg(timeoutMs));
    const QString output = QString::fromLocal8Bit(process->readAllStandardOutput());
    const QString error = QString::fromLocal8Bit(process->readAllStandardError());
    const int exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return SystemShellResult { exitCode, output, error };
}

QCoro::Task<SystemShellResult> PosixSystemShell::runLpstat(int timeoutMs)
{
    auto running = runProgram(
            m_options.lpstatProgram, { QStringLiteral("-d"), QStringLiteral("-v") }, timeoutMs);
    SystemShellResult result = co_await std::move(running);
    const int exitCode = result.exitCode;
    const QString &output = result.standardOutput;
    const QString &error = result.standardError;
    // A spooler without queues is no failure: the Windows query prints an empty list then.
    if (exitCode != 0 && error.contains(QLatin1String("No destinations added")))
        co_return SystemShellResult { 0, QStringLiteral("[]"), {} };
    if (exitCode != 0)
        co_return SystemShellResult { exitCode, output, error };
    co_return SystemShellResult { 0, printersJson(output), error };
}

QCoro::Task<SystemShellResult> PosixSystemShell::freeDiskBytes(int timeoutMs)
{
    auto running = runProgram(m_options.dfProgram,
                              { QStringLiteral("--output=avail"), QStringLiteral("-B1"),
                                QStringLiteral("/") },
                              timeoutMs);
    SystemShellResult result = co_await std::move(running);
    if (result.exitCode == 0) {
        // A heading line, then the figure.
        const QStringList lines = result.standardOutput.trimmed().split(QLatin1Char('\n'));
        result.standardOutput = lines.isEmpty() ? QString() : lines.last().trimmed();
    }
    co_return result;
}

SystemShellResult PosixSystemShell::totalMemoryBytes() const
{
    QFile file(m_options.meminfoPath);
    if (!file.open(QIODevice::ReadOnly))
        throw SystemShellError(SystemShellError::Kind::notStarted, file.errorString());
    static const QRegularExpression line(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(file.readAll()));
    if (!match.hasMatch())
        return SystemShellResult { 1, {}, QStringLiteral("no MemTotal line") };
    const qint64 bytes = match.captured(1).toLongLong() * 1024;
    return SystemShellResult { 0, QString::number(bytes), {} };
}

SystemShellResult PosixSystemShell::serialPortNames() const
{
    Json list = Json::array();
    for (const QString &name : m_options.listPorts()) {
        sp_port *port = nullptr;
        if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK)
            continue;
        const char *description = sp_get_port_description(port);
        Json entry { { "port", name } };
        if (description && *description)
            entry["name"] = QString::fromLocal8Bit(description);
        list.push_back(std::move(entry));
        sp_free_port(port);
    }
    return SystemShellResult { 0, QString::fromStdString(json::dump(list)), {} };
}

} // namespace korvane
