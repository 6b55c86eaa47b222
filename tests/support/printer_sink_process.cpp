#include "support/printer_sink_process.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace korvane::test {

QString PrinterSinkProcess::programPath()
{
    return QStringLiteral(KORVANE_PRINTER_SINK_PATH);
}

PrinterSinkProcess::PrinterSinkProcess(QStringList arguments)
{
    arguments.prepend(m_jobs.path());
    arguments.prepend(QStringLiteral("--out"));
    m_port = startListeningChild(m_process, programPath(), arguments, QStringLiteral("printer sink"), m_error);
}

PrinterSinkProcess::~PrinterSinkProcess()
{
    stopChild(m_process);
}

QString PrinterSinkProcess::readLine(int timeoutMs)
{
    return readChildLine(m_process, timeoutMs);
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

namespace {

// Runs one of the sink's decoder commands to its successful end.
bool printerSinkDecoderRan(QProcess &process, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(PrinterSinkProcess::programPath(), arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

} // namespace

QString PrinterSinkProcess::decode(const QString &input, const QString &picture, int widthDots)
{
    QProcess process;
    if (!printerSinkDecoderRan(process, { QStringLiteral("decode"), input, picture,
                                          QStringLiteral("--width-dots"), QString::number(widthDots) }))
        return {};
    const QString transcript = QString::fromUtf8(process.readAllStandardOutput());
    // The decoder names a line wider than the paper; no layout of ours means one.
    EXPECT_FALSE(transcript.contains(QStringLiteral("[OVERFLOW")))
            << input.toStdString() << ": a line is wider than the paper\n"
            << transcript.toStdString();
    return transcript;
}

QString PrinterSinkProcess::decodeTspl(const QString &input, const QString &prefix, int dpi)
{
    QProcess process;
    if (!printerSinkDecoderRan(process, { QStringLiteral("decode-tspl"), input, prefix,
                                          QStringLiteral("--dpi"), QString::number(dpi) }))
        return {};
    QFile transcript(prefix + QStringLiteral(".txt"));
    return transcript.open(QIODevice::ReadOnly) ? QString::fromUtf8(transcript.readAll()) : QString();
}

} // namespace korvane::test
