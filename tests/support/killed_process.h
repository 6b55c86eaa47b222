#pragma once

// A driver process that a crash test starts, reads line by line and kills with SIGKILL at a
// moment of its choosing, keeping everything it printed before it died; and the seed and round
// count such a test takes from the environment, so a failing run can be replayed.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <random>

namespace korvane::test {

// KORVANE_CRASH_SEED when set, else a fresh random seed.
inline quint64 crashSeedFromEnvironment()
{
    bool ok = false;
    const quint64 fixed = qEnvironmentVariable("KORVANE_CRASH_SEED").toULongLong(&ok);
    if (ok)
        return fixed;
    return std::random_device {}() ^ (quint64(std::random_device {}()) << 32);
}

// KORVANE_CRASH_ROUNDS when set to a positive number, else `fallback`.
inline int crashRoundsFromEnvironment(int fallback)
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("KORVANE_CRASH_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : fallback;
}

// One run of a driver, from its start to the kill. Every whole line it prints goes to `onLine`
// with the time it was read, in ms after the start; a line is whole once its line feed came, so a
// driver that writes each line with one write(2) is never seen half-way.
class KilledProcess
{
public:
    using LineHandler = std::function<void(const QString &line, qint64 atMs)>;

    KilledProcess(const QString &program,
                  const QStringList &arguments,
                  const QProcessEnvironment &environment,
                  LineHandler onLine)
        : m_onLine(std::move(onLine))
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted(10'000);
        m_clock.start();
    }

    ~KilledProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
    }

    KilledProcess(const KilledProcess &) = delete;
    KilledProcess &operator=(const KilledProcess &) = delete;

    bool started() const { return m_started; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Reads what the driver prints until `done` holds, it ends, or `untilMs` after its start.
    void readUntil(qint64 untilMs, const std::function<bool()> &done = {})
    {
        while (m_process.state() == QProcess::Running && !(done && done())) {
            const qint64 left = untilMs - m_clock.elapsed();
            if (left <= 0)
                break;
            if (m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 20))))
                takeLines();
        }
        takeLines();
    }

    // SIGKILL, then everything it had printed before it died. False when it had already ended.
    bool kill()
    {
        const bool wasRunning = m_process.state() == QProcess::Running;
        m_killedAtMs = m_clock.elapsed();
        m_process.kill();
        m_process.waitForFinished(10'000);
        takeLines();
        m_stderr += m_process.readAllStandardError();
        return wasRunning;
    }

    qint64 killedAtMs() const { return m_killedAtMs; }
    // What was left of a line the kill cut short; empty for a driver that writes whole lines.
    QString halfLine() const { return QString::fromUtf8(m_stdout); }
    QString exitText() const
    {
        return QStringLiteral("exit status %1, code %2")
                .arg(m_process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crash")
                                                                   : QStringLiteral("normal"))
                .arg(m_process.exitCode());
    }
    // The last lines the driver wrote to its standard error, for a failure message.
    QString stderrTail(int count = 15) const
    {
        QStringList lines = QString::fromUtf8(m_stderr).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() > count)
            lines = lines.mid(lines.size() - count);
        return lines.join(u'\n');
    }

private:
    void takeLines()
    {
        m_stdout += m_process.readAllStandardOutput();
        m_stderr += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_stdout.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_stdout.left(end));
            m_stdout.remove(0, end + 1);
            m_onLine(line, m_clock.elapsed());
        }
    }

    LineHandler m_onLine;
    QProcess m_process;
    QElapsedTimer m_clock;
    bool m_started = false;
    qint64 m_killedAtMs = -1;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

} // namespace korvane::test
