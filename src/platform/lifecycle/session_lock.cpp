/*
 * Claims a lock file for the running session and works out what an existing file means. acquire()
 * tries without waiting and sorts a refusal into a live holder, a file with no readable owner, or
 * an error. The result is kept in m_outcome, which a repeated acquire() answers with while the
 * lock is held and release() checks before touching the file.
 */
#include "platform/lifecycle/session_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace korvane {

SessionLock::SessionLock(QString path)
    : m_path(std::move(path))
    , m_file(m_path)
{
    // Only a dead owner makes the file stale, never its age: a session may run for weeks.
    m_file.setStaleLockTime(0);
}

SessionLock::~SessionLock()
{
    release();
}

std::shared_ptr<SessionLock> SessionLock::forPath(const QString &path)
{
    static QMutex mutex;
    // The table keeps its own reference, so a lock stays held after its callers let go, until
    // release() or the end of the process.
    static QHash<QString, std::shared_ptr<SessionLock>> locks;
    const QString key = QFileInfo(path).absoluteFilePath();
    const QMutexLocker locker(&mutex);
    std::shared_ptr<SessionLock> &lock = locks[key];
    if (!lock)
        lock = std::make_shared<SessionLock>(key);
    return lock;
}

SessionLock::Outcome SessionLock::acquire()
{
    if (m_outcome.state == State::Acquired)
        return m_outcome;
    Outcome outcome;
    // Looked up before tryLock, which creates the file itself; afterwards every start would seem
    // to follow an unclean end.
    const bool leftBehind = QFileInfo::exists(m_path);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_file.tryLock(0)) {
        outcome.state = State::Acquired;
        outcome.previousSessionEnded = leftBehind;
    } else if (m_file.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_file.getLockInfo(&pid, &host, &application)) {
            outcome.state = State::HeldElsewhere;
            outcome.ownerPid = pid;
            outcome.detail = QStringLiteral("PID %1 (%2)").arg(pid).arg(host);
        } else if (m_file.removeStaleLockFile() && m_file.tryLock(0)) {
            // A marker without an owner, as older versions wrote it.
            outcome.state = State::Acquired;
            outcome.previousSessionEnded = true;
        } else {
            outcome.state = State::Failed;
            outcome.detail = QStringLiteral("unreadable lock file");
        }
    } else {
        outcome.state = State::Failed;
        outcome.detail = m_file.error() == QLockFile::PermissionError
                ? QStringLiteral("permission denied")
                : QStringLiteral("lock error %1").arg(int(m_file.error()));
    }
    // Only an Acquired outcome stops a later call; after HeldElsewhere or Failed, acquire() tries
    // again.
    m_outcome = outcome;
    return outcome;
}

void SessionLock::release()
{
    if (m_outcome.state != State::Acquired)
        return;
    m_file.unlock();
    m_outcome = {};
}

} // namespace korvane
