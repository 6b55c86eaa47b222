#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

namespace korvane::test {

namespace {

// Waits a moment inside an event loop, so sockets, timers and queued calls of the code under test
// keep running while the test waits; a plain sleep would hold them back and hide races.
void pauseInEventLoop()
{
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        pauseInEventLoop();
    }
    return true;
}

void waitForState(const std::function<bool()> &pred)
{
    while (!pred()) {
        pauseInEventLoop();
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
