#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

namespace korvane::test {

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void waitForState(const std::function<bool()> &pred)
{
    while (!pred()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void processEvents(int turns)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeLockFileOf(const QString &path, qint64 pid, const QString &application)
{
    return writeFile(path,
                     QByteArray::number(pid) + '\n' + application.toUtf8() + '\n'
                             + QSysInfo::machineHostName().toUtf8() + '\n');
}

qint64 pidOfEndedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

TempDir::TempDir() = default;

ScopedKorvaneHome::ScopedKorvaneHome()
    : m_previous(qgetenv("KORVANE_HOME"))
{
    qputenv("KORVANE_HOME", m_dir.path().toUtf8());
}

ScopedKorvaneHome::~ScopedKorvaneHome()
{
    if (m_previous.isEmpty())
        qunsetenv("KORVANE_HOME");
    else
        qputenv("KORVANE_HOME", m_previous);
}

} // namespace korvane::test
