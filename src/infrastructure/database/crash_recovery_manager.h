#pragma once

#include <QString>

#include <memory>

namespace korvane {

class DbGateway;

// Tells whether the previous run ended without a clean shutdown, and after such an end puts
// back the outbox rows that were caught in the middle of a push. The run marker
// "app_running.lock" in the application-support folder is written at start-up and deleted at a
// clean shutdown; finding it at start-up means the last run crashed or was killed.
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

    // True when the marker was left by the previous run (it stays: it now marks this run);
    // otherwise writes it and answers false. False when the marker cannot be read or written.
    bool checkForCrashOnStartup();

    // Removes the marker.
    void markAppCleanShutdown();

    // Retires outbox rows that used up their attempts, puts interrupted pushes ("SENDING" with
    // attempts left) back to "PENDING", and reports unresolved push failures. Answers the number
    // of rows put back.
    int recoverInterruptedSyncJobs();

private:
    std::shared_ptr<DbGateway> m_gateway;
    QString m_supportFolder;
};

} // namespace korvane
