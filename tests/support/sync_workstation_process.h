#pragma once

// A workstation driver process (support/sync_workstation_driver.cpp) with its own home folder,
// and the lines it answers to each command.

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace korvane::test {

class SyncWorkstationProcess
{
public:
    SyncWorkstationProcess(QString name, const QString &baseUrl, QStringList extraArguments = {})
        : m_name(std::move(name))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_HOME"), m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KORVANE_SYNC_WORKSTATION_DRIVER_PATH),
                        QStringList { baseUrl } + extraArguments);
        m_ready = m_process.waitForStarted(10000)
                && readChildLine(m_process, 60000) == QLatin1String("ready");
    }
    ~SyncWorkstationProcess()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            stopChild(m_process);
    }
    SyncWorkstationProcess(const SyncWorkstationProcess &) = delete;
    SyncWorkstationProcess &operator=(const SyncWorkstationProcess &) = delete;

    bool ready() const { return m_ready; }
    const QString &name() const { return m_name; }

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
    QProcess m_process;
    bool m_ready = false;
};

} // namespace korvane::test
