#pragma once

#include <QString>

#include <memory>

namespace korvane {

class DbGateway;
class SessionLock;

// Tells whether the previous run ended without a clean shutdown, and after such an end puts
// back the outbox rows that were caught in the middle of a push. The session lock
// "app_running.lock" in the application-support folder is taken at start-up and deleted at a
// clean shutdown; finding it left by a process that is gone means the last run crashed or was
// killed. A lock that a running second instance holds is not a crash, and is never deleted here.
//
// No operation throws: each logs its own failure.
class CrashRecoveryManager
{
public:
    static constexpr int kMaxPushAttempts = 5;

    // An empty folder means the application-support folder.
    explicit CrashRecoveryManager(std::shared_ptr<DbGateway> gateway,
                                  QString supportFolder = QString());

    QString markerPath() const;
    // The session lock of the program's own application-support folder.
    static QString defaultMarkerPath();

    // Takes the session lock (the same process-wide lock the start-up took, if it did) and
    // answers whether it was left by a session that did not end cleanly; the same answer on
    // every call until the lock is released. False when another instance holds it or the file
    // cannot be read or written.
    bool checkForCrashOnStartup();

    // Releases the session lock, deleting the file, when this process holds it.
    void markAppCleanShutdown();

    // Retires outbox rows that used up their attempts, puts interrupted pushes ("SENDING" with
    // attempts left) back to "PENDING", and reports unresolved push failures. Answers the number
    // of rows put back.
    int recoverInterruptedSyncJobs();

private:
    SessionLock &sessionLock();

    std::shared_ptr<DbGateway> m_gateway;
    QString m_supportFolder;
    std::shared_ptr<SessionLock> m_lock;
};

} // namespace korvane
