#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_TEST_ASAN 1
#endif
#ifdef KORVANE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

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

qint64 heapBytesInUse()
{
#ifdef KORVANE_TEST_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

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
