#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// Lets gtest print Qt text in failure messages and in `<<` notes.
inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
inline void PrintTo(const QDateTime &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODateWithMs).toStdString() << " (spec " << int(d.timeSpec()) << ')';
}

namespace korvane::test {

// Turns the event loop until pred() holds or timeoutMs passes; returns pred()'s last answer.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 2000);

// The bytes the process's heap holds for it now (freed memory a sanitiser keeps back excluded):
// what the code under test really holds, unlike the resident size.
qint64 heapBytesInUse();

// Turns the event loop until pred() holds, however long a loaded machine takes: for states another
// thread or process brings about. A state that never comes is caught by the test program's limit.
void waitForState(const std::function<bool()> &pred);

// Lets queued calls and zero-delay timers run: one or more full turns of the event loop.
void processEvents(int turns = 3);

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Creates or replaces a file with `bytes`; false when it cannot be written.
bool writeFile(const QString &path, const QByteArray &bytes);

// Writes a session lock file as a process with `pid` running `application` holds it on this
// host (QLockFile's format).
bool writeLockFileOf(const QString &path, qint64 pid, const QString &application);
// The id of a process that has ended: a lock file written for it is abandoned.
qint64 pidOfEndedProcess();

// A fresh folder per test, removed afterwards.
class TempDir
{
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Points KORVANE_HOME at a fresh folder for its lifetime, so the program's folders (support,
// documents, temporary) are the test's own; the previous value comes back afterwards.
class ScopedKorvaneHome
{
public:
    ScopedKorvaneHome();
    ~ScopedKorvaneHome();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    TempDir m_dir;
    QByteArray m_previous;
};

} // namespace korvane::test
