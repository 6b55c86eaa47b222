#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace korvane {

// The lock file that marks a running session. It holds the owner's process id and host, so a
// file left by a run that was killed or crashed is told apart from one that a running second
// instance holds: the first means the last session ended abnormally, the second that this
// process must not run the start-up's recovery (nor delete the file when it ends).
class SessionLock
{
public:
    enum class State {
        NotAcquired,
        // This process holds the lock.
        Acquired,
        // A live process (another instance, or another lock object here) holds it.
        HeldElsewhere,
        // The file could not be read or written.
        Failed,
    };

    struct Outcome
    {
        State state = State::NotAcquired;
        // The lock was taken over from a session that did not end cleanly.
        bool previousSessionEnded = false;
        // The holder's process id when it is held elsewhere.
        qint64 ownerPid = 0;
        QString detail;
    };

    explicit SessionLock(QString path);
    // A lock still held is released.
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    // The process-wide lock of `path`: everyone in the process asking for the same file shares
    // one lock.
    static std::shared_ptr<SessionLock> forPath(const QString &path);

    // Takes the lock. Once held, answers the outcome of the call that took it, so every part of
    // the start-up sees the same answer. A file whose owner is gone, or that an older version
    // wrote without an owner, counts as left by a session that did not end cleanly. Never throws.
    Outcome acquire();
    // Releases the lock (deleting the file) when this process holds it; otherwise nothing.
    void release();

    bool isHeld() const { return m_outcome.state == State::Acquired; }
    const Outcome &outcome() const { return m_outcome; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_file;
    Outcome m_outcome;
};

} // namespace korvane
