#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// The scale simulator, started with a script for one test; stopped by the destructor.
class ScaleSimProcess
{
public:
    // `arguments` follow the mode ("tcp" or "serial").
    ScaleSimProcess(const QString &mode, const QString &script, QStringList arguments = {});
    ~ScaleSimProcess();

    // Waits for the progress line (for example "accepted 1"); false when the simulator ended or
    // did not print it within the limit.
    bool waitForLine(const QString &line, int timeoutMs = 5000);
    // The port of "listening PORT".
    quint16 port() const { return m_port; }
    // Lets one "await" step go on.
    void goAhead();
    QStringList lines() const { return m_lines; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
    quint16 m_port = 0;
};

// Two linked pseudo-terminals made by socat; `scalePath()` is the end the adapter opens, named
// so that the serial-port library finds it, `simulatorPath()` the end the simulator writes to.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    bool isReady() const { return m_ready; }
    QString scalePath() const;
    QString simulatorPath() const { return m_dir.filePath(QStringLiteral("sim")); }
    // Ends socat, which hangs up the scale's end.
    void stop();

    static bool socatAvailable();

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    bool m_ready = false;
};

} // namespace korvane::test
