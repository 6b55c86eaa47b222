/*
 * Detects an unclean end of the previous session through a lock file and repairs the outbox rows
 * such an end leaves behind. The start-up check and the clean shutdown act on one lock object,
 * built at first use and then kept, so the release concerns the lock that was taken. The outbox
 * repair does not look at the lock at all: it neither takes it nor asks whether a crash was found,
 * so calling it at the right moment is up to the caller.
 */
#include "infrastructure/database/file/crash_recovery_manager.h"

#include "infrastructure/database/gateway/db_gateway.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/paths/app_paths.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace korvane {

CrashRecoveryManager::CrashRecoveryManager(std::shared_ptr<DbGateway> gateway,
                                           QString supportFolder)
    : m_gateway(std::move(gateway))
    , m_supportFolder(std::move(supportFolder))
{ }

QString CrashRecoveryManager::markerPath() const
{
    const QString folder
            = m_supportFolder.isEmpty() ? AppPaths::applicationSupport() : m_supportFolder;
    return QDir(folder).filePath(QStringLiteral("app_running.lock"));
}

QString CrashRecoveryManager::defaultMarkerPath()
{
    // A null gateway is enough here, because building the path reads only the folder, and the
    // folder left empty selects the default one.
    return CrashRecoveryManager(nullptr).markerPath();
}

SessionLock &CrashRecoveryManager::sessionLock()
{
    if (!m_lock)
        m_lock = SessionLock::forPath(markerPath());
    return *m_lock;
}

bool CrashRecoveryManager::checkForCrashOnStartup()
{
    const SessionLock::Outcome outcome = sessionLock().acquire();
    switch (outcome.state) {
    case SessionLock::State::Acquired:
        if (outcome.previousSessionEnded)
            qCWarning(lcDatabase).noquote() << "Alert: Interrupted crash detected from last "
                                    "session.";
        return outcome.previousSessionEnded;
    case SessionLock::State::HeldElsewhere:
        qCWarning(lcDatabase).noquote() << "Session lock is held by another instance: "
                        + outcome.detail;
        return false;
    // A check that could not be made is logged and then answered like a clean start, so false does
    // not prove that the last session ended well.
    case SessionLock::State::NotAcquired:
    case SessionLock::State::Failed:
        break;
    }
    qCWarning(lcDatabase).noquote() << "Failed to perform lock file checks: " + outcome.detail;
    return false;
}

void CrashRecoveryManager::markAppCleanShutdown()
{
    SessionLock &lock = sessionLock();
    // A process that never got the lock, for instance because another instance holds it, leaves
    // here and logs nothing.
    if (!lock.isHeld())
        return;
    lock.release();
    // Success is judged by the file itself being gone, since a file left behind is what a later
    // start looks for.
    if (QFile::exists(lock.path()))
        qCWarning(lcDatabase).noquote() << "Failed to clear session lock: " + lock.path();
    else
        qCInfo(lcDatabase).noquote() << "App shut down cleanly. Session lock released.";
}

int CrashRecoveryManager::recoverInterruptedSyncJobs()
{
    int recovered = 0;
    try {
        recovered = m_gateway->transaction([&] {
            // The two updates split the rows at the attempt limit. With a limit of 5, a SENDING
            // row with 5 attempts becomes DEAD_LETTER, while one with 4 goes back to PENDING. Only
            // the second update is counted in the answer.
            m_gateway->rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET state = 'DEAD_LETTER' "
                                                "WHERE attempts >= ? AND state IN ('PENDING', "
                                                "'SENDING', 'REJECTED', 'FAILED')"),
                                 { kMaxPushAttempts });
            const int interrupted = m_gateway->rawUpdate(
                    QStringLiteral("UPDATE sync_outbox_v4 SET state = 'PENDING' WHERE state = "
                                   "'SENDING' AND attempts < ?"),
                    { kMaxPushAttempts });
            return interrupted;
        });
        if (recovered > 0) {
            qCWarning(lcDatabase).noquote() << QStringLiteral("%1 yarıda kalmış (SENDING) "
                                                   "outbox satırı bulundu. PENDING durumuna "
                                                   "alınıyor...")
                                            .arg(recovered);
        }
        // COUNT without GROUP BY yields one row even for an empty table, so index 0 exists. If
        // this query fails, the number recovered above is still returned, because its transaction
        // has already ended.
        const qint64 unresolved
                = m_gateway
                          ->rawQuery(QStringLiteral("SELECT COUNT(*) as cnt FROM failed_push_log "
                                                    "WHERE resolved = 0"))
                          .at(0)["cnt"]
                          .get<qint64>();
        if (unresolved > 0) {
            qCWarning(lcDatabase).noquote()
                    << QStringLiteral("failed_push_log’da %1 çözümlenmemiş hata "
                                      "kaydı var.")
                               .arg(unresolved);
        }
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "Kurtarma işlemi hata verdi: "
                        + QString::fromUtf8(error.what());
    }
    return recovered;
}

} // namespace korvane
