#include "support/child_process.h"

#include <QElapsedTimer>

#include <csignal>

#include <sys/prctl.h>

namespace korvane::test {

quint16 startListeningChild(QProcess &process, const QString &program, const QStringList &arguments,
                            const QString &name, QString &error)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test die without running its destructors (a sanitizer abort), the child must
    // not outlive it: it would hold the test's stderr open and ctest would wait for it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        error = name + QStringLiteral(" did not start: ") + process.errorString();
        return 0;
    }
    // A sanitized build starts slowly; allow for it.
    const QString line = readChildLine(process, 30000);
    // "listening ADDRESS:PORT"; the address is a loopback one.
    const QLatin1StringView prefix("listening 127.");
    bool ok = false;
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    const quint16 port = line.startsWith(prefix) && colon > 0 ? quint16(line.mid(colon + 1).toUInt(&ok)) : 0;
    if (!ok || port == 0) {
        error = name + QStringLiteral(" did not report its port: \"") + line + QLatin1Char('"');
        return 0;
    }
    return port;
}

QString readChildLine(QProcess &process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return {};
        process.waitForReadyRead(int(qMin<qint64>(left, 100)));
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

void stopChild(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace korvane::test
