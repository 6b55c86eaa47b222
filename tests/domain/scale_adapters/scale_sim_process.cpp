/*
 * Starts and steers the helper processes of the scale tests: the simulator, which reports its
 * progress on standard output and goes on when told through standard input, and socat, which links
 * two pseudo-terminals. Output is gathered into whole lines as it comes in, and the waiting
 * methods poll those lines or the file system up to a time limit. Both destructors end their
 * process.
 */
#include "scale_sim_process.h"

#include "support/pty/serial_pty.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvane::test {

ScaleSimProcess::ScaleSimProcess(const QString &mode, const QString &script, QStringList arguments)
{
    const QString scriptPath = m_dir.filePath(QStringLiteral("script.txt"));
    writeFile(scriptPath, script.toUtf8());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start so that no output is missed. A chunk may end inside a line, so
    // the rest is kept: "acc" and then "epted 1" with its line break give one line.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        m_partial += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    });
    m_process.start(QStringLiteral(KORVANE_SCALE_SIM_PATH),
                    QStringList { mode, QStringLiteral("--script"), scriptPath } + arguments);
    // Only in TCP mode is there a port to wait for. If the line does not come in time, the port
    // stays 0, which callers can test.
    if (mode == u"tcp" && waitForLine(QStringLiteral("listening"), 5000)) {
        for (const QString &line : std::as_const(m_lines)) {
            // "listening " is ten characters long, so "listening 45123" gives 45123.
            if (line.startsWith(QStringLiteral("listening ")))
                m_port = line.mid(10).toUShort();
        }
    }
}

ScaleSimProcess::~ScaleSimProcess()
{
    // The lines are destroyed before the process object, so the handler that fills them must be
    // cut off before the process is ended.
    m_process.disconnect();
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool ScaleSimProcess::waitForLine(const QString &line, int timeoutMs)
{
    return waitUntil(
            [&] {
                for (const QString &seen : std::as_const(m_lines)) {
                    // Lines already received count too. The added space keeps "accepted 1" from
                    // matching "accepted 12".
                    if (seen == line || seen.startsWith(line + u' '))
                        return true;
                }
                return false;
            },
            timeoutMs);
}

void ScaleSimProcess::goAhead()
{
    m_process.write("go\n");
}

bool PtyPair::socatAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

PtyPair::PtyPair()
{
    if (!socatAvailable())
        return;
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(
            QStringLiteral("socat"),
            { QStringLiteral("pty,raw,echo=0,link=") + m_dir.filePath(QStringLiteral("scale")),
              QStringLiteral("pty,raw,echo=0,link=") + simulatorPath() });
    // socat creates the links after it has started, so the pair is usable only once both exist.
    m_ready = waitUntil(
            [&] {
                return QFileInfo::exists(m_dir.filePath(QStringLiteral("scale")))
                        && QFileInfo::exists(simulatorPath());
            },
            5000);
}

PtyPair::~PtyPair()
{
    stop();
}

void PtyPair::stop()
{
    // A test may have called stop() already; the destructor then finds nothing to do.
    if (m_socat.state() == QProcess::NotRunning)
        return;
    m_socat.terminate();
    if (!m_socat.waitForFinished(5000))
        m_socat.kill();
    // Waits again because kill() does not wait for the process to end; after a normal end this
    // returns at once.
    m_socat.waitForFinished(5000);
}

QString PtyPair::scalePath() const
{
    return serialPortNameOfPty(m_dir.filePath(QStringLiteral("scale")));
}

} // namespace korvane::test
