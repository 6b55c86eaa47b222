#include "support/printer_sink_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

namespace korvane::test {

QString PrinterSinkProcess::programPath()
{
    return QStringLiteral(KORVANE_PRINTER_SINK_PATH);
}

PrinterSinkProcess::PrinterSinkProcess(QStringList arguments)
{
    arguments.prepend(m_jobs.path());
    arguments.prepend(QStringLiteral("--out"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("printer sink did not start: ") + m_process.errorString();
        return;
    }
    const QString line = readLine(30000);
    const QLatin1StringView prefix("listening 127.0.0.1:");
    bool ok = false;
    if (line.startsWith(prefix))
        m_port = quint16(line.mid(prefix.size()).toUInt(&ok));
    if (!ok) {
        m_port = 0;
        m_error = QStringLiteral("printer sink did not report its port: \"") + line + QLatin1Char('"');
    }
}

PrinterSinkProcess::~PrinterSinkProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString PrinterSinkProcess::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process.canReadLine()) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(qMin<qint64>(left, 100)));
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

QByteArray PrinterSinkProcess::nextJob(int timeoutMs)
{
    const QString line = readLine(timeoutMs);
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 2 || parts[0] != QStringLiteral("stored"))
        return {};
    QFile file(QDir(m_jobs.path()).filePath(parts[1]));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString PrinterSinkProcess::decode(const QString &input, const QString &picture, int widthDots)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(programPath(), { QStringLiteral("decode"), input, picture,
                                   QStringLiteral("--width-dots"), QString::number(widthDots) });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace korvane::test
