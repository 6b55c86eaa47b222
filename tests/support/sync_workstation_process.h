#pragma once

// A workstation driver process (support/sync_workstation_driver.cpp) with its own home folder,
// and the lines it answers to each command. The home is a temporary folder of the process, or one
// the test keeps, so a killed workstation can start again over the files it left.

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace korvane::test {

class SyncWorkstationProcess
{
public:
    SyncWorkstationProcess(QString name,
                           const QString &baseUrl,
                           QStringList extraArguments = {},
                           QString home = {})
        : m_name(std::move(name))
        , m_homePath(home.isEmpty() ? m_home.path() : std::move(home))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_HOME"), m_homePath);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KORVANE_SYNC_WORKSTATION_DRIVER_PATH),
                        QStringList { baseUrl } + extraArguments);
        m_ready = m_process.waitForStarted(10000)
                && readChildLine(m_process, 60000) == QLatin1String("ready");
    }
    ~SyncWorkstationProcess()
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            stopChild(m_process);
    }
    SyncWorkstationProcess(const SyncWorkstationProcess &) = delete;
    SyncWorkstationProcess &operator=(const SyncWorkstationProcess &) = delete;

    bool ready() const { return m_ready; }
    const QString &name() const { return m_name; }
    const QString &home() const { return m_homePath; }

    // SIGKILL, as a power cut or a killed task would end it; waits until it is gone.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Sends a command without waiting for its answer (a kill may come before it).
    void send(const QString &command) { m_process.write(command.toUtf8() + '\n'); }

    // Whether the process has written something since its last answer was read, waiting up to
    // `ms` for it.
    bool answered(int ms)
    {
        return m_process.bytesAvailable() > 0 || m_process.waitForReadyRead(ms);
    }

    // The command's lines; the last is "ok …" or "failed …".
    QStringList call(const QString &command, int timeoutMs = 120000)
    {
        m_process.write(command.toUtf8() + '\n');
        QStringList lines;
        while (true) {
            const QString line = readChildLine(m_process, timeoutMs);
            if (line.isEmpty()) {
                lines << QStringLiteral("failed no answer");
                break;
            }
            lines << line;
            if (line.startsWith(QLatin1String("ok")) || line.startsWith(QLatin1String("failed")))
                break;
        }
        return lines;
    }
    // A command that must succeed; the words after "ok".
    QString must(const QString &command)
    {
        const QStringList lines = call(command);
        EXPECT_TRUE(lines.last().startsWith(QLatin1String("ok")))
                << m_name.toStdString() << ": " << command.toStdString() << " -> "
                << lines.last().toStdString();
        return lines.last().mid(3);
    }

private:
    QString m_name;
    QTemporaryDir m_home;
    QString m_homePath;
    QProcess m_process;
    bool m_ready = false;
};

} // namespace korvane::test
