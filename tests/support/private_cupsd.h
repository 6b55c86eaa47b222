#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

#include <sys/prctl.h>

namespace korvane::test {

// A cupsd of the test's own: its server root, spool and logs in a temporary folder, reached
// only through its own socket, with a raw queue that forwards every job to the stand-in printer.
// It needs no root: it runs as whoever runs the tests (as root it hands its backends to the "lp"
// user, as CUPS always does, hence the readable root folder).
class PrivateCupsd
{
public:
    explicit PrivateCupsd(quint16 sinkPort)
    {
        QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadGroup | QFile::ExeGroup
                                                     | QFile::ReadOther | QFile::ExeOther);
        const QString socket = m_root.filePath(QStringLiteral("cups.sock"));
        for (const char *folder : { "spool", "spool/tmp", "cache", "state", "log", "ppd" })
            QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
        write(QStringLiteral("cupsd.conf"),
              "Listen " + socket.toUtf8() + "\n"
              "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
        const QByteArray root = m_root.path().toUtf8();
        write(QStringLiteral("cups-files.conf"),
              "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root + "/spool/tmp\n"
              "CacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " + root + "/log/error_log\n"
              "AccessLog " + root + "/log/access_log\nPageLog " + root + "/log/page_log\n"
              "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\nSandboxing Relaxed\n");
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.start(QStringLiteral("/usr/sbin/cupsd"),
                       { QStringLiteral("-f"), QStringLiteral("-c"), m_root.filePath(QStringLiteral("cupsd.conf")),
                         QStringLiteral("-s"), m_root.filePath(QStringLiteral("cups-files.conf")) });
        if (!m_daemon.waitForStarted(10000)) {
            m_error = QStringLiteral("cupsd did not start: ") + m_daemon.errorString();
            return;
        }
        m_previousServer = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", socket.toUtf8());
        // Ready once it answers on its socket; the bound keeps a broken daemon from hanging us.
        bool answering = false;
        for (int attempt = 0; attempt < 100 && !answering; ++attempt) {
            if (m_daemon.state() == QProcess::NotRunning)
                break;
            answering = run(QStringLiteral("/usr/bin/lpstat"), { QStringLiteral("-r") }).contains("is running");
            if (!answering)
                m_daemon.waitForFinished(100);
        }
        if (!answering) {
            m_error = QStringLiteral("cupsd did not answer on its socket: ") + errorLog();
            return;
        }
        const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(sinkPort);
        run(QStringLiteral("/usr/sbin/lpadmin"), { QStringLiteral("-p"), queue(), QStringLiteral("-E"),
                                                   QStringLiteral("-v"), device, QStringLiteral("-m"), QStringLiteral("raw") });
        run(QStringLiteral("/usr/sbin/lpadmin"), { QStringLiteral("-d"), queue() });
        m_ready = run(QStringLiteral("/usr/bin/lpstat"), { QStringLiteral("-d") }).contains(queue().toUtf8());
        if (!m_ready)
            m_error = QStringLiteral("the raw queue could not be set up: ") + errorLog();
    }

    ~PrivateCupsd()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
        if (m_previousServer.isEmpty())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", m_previousServer);
    }

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }
    static QString queue() { return QStringLiteral("KorvaneRaw"); }

    QByteArray run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.waitForFinished(20000);
        return process.readAll();
    }

private:
    void write(const QString &name, const QByteArray &text)
    {
        QFile file(m_root.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }

    QString errorLog() const
    {
        QFile file(m_root.filePath(QStringLiteral("log/error_log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    }

    QTemporaryDir m_root { QStringLiteral("/tmp/korvane-cupsd-XXXXXX") };
    QProcess m_daemon;
    QByteArray m_previousServer;
    QString m_error;
    bool m_ready = false;
};

} // namespace korvane::test
