#pragma once

#include "platform/json/json.h"
#include "support/pty/serial_pty.h"
#include "support/test_support.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace korvane::test {

// The card terminal simulator started for a test, in "bridge" or "pax" mode, with a script
// and further options (see tools/terminal_sim). The constructor waits for its address line; the
// destructor stops it.
class TerminalSimProcess
{
public:
    TerminalSimProcess(const QString &mode,
                       const Json &script = Json::object(),
                       const QStringList &options = {})
    {
        const QString scriptPath = m_dir.filePath(QStringLiteral("script.json"));
        writeFile(scriptPath, QByteArray::fromStdString(json::dump(script)));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments { mode, QStringLiteral("--script"), scriptPath };
        if (mode == QLatin1String("pax"))
            arguments << QStringLiteral("--link") << m_dir.filePath(QStringLiteral("pax-d230"));
        arguments << options;
        m_process.start(QStringLiteral(KORVANE_TERMINAL_SIM_PATH), arguments);
        const QString first = nextLine();
        m_address = first.section(QLatin1Char(' '), 1);
        if (mode == QLatin1String("pax") && !m_address.isEmpty())
            m_address = serialPortNameOfPty(m_address);
    }
    ~TerminalSimProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The port (bridge) or the name the serial-port library opens the pty by (pax); empty when
    // the simulator did not start.
    const QString &address() const { return m_address; }
    int port() const { return m_address.toInt(); }

    // Every line printed so far that nextLine() has not given, without waiting. A test that
    // runs no event loop of its own calls it now and then, so the simulator's output never
    // fills the pipe and stops it.
    QStringList takeLines()
    {
        while (m_process.waitForReadyRead(0)) { }
        while (m_process.canReadLine())
            m_lines.push_back(QString::fromUtf8(m_process.readLine()).trimmed());
        return std::exchange(m_lines, {});
    }

    // The next line the simulator prints; empty when none comes in time.
    QString nextLine(int timeoutMs = 5000)
    {
        waitUntil([this] { return m_process.canReadLine() || !m_lines.isEmpty(); }, timeoutMs);
        while (m_process.canReadLine())
            m_lines.push_back(QString::fromUtf8(m_process.readLine()).trimmed());
        return m_lines.isEmpty() ? QString() : m_lines.takeFirst();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_lines;
    QString m_address;
};

} // namespace korvane::test
