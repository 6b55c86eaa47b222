/*
 * Detects an unfinished previous run through a marker file and repairs the push outbox in the
 * database after one. The marker's life spans a run: checkForCrashOnStartup writes it and
 * markAppCleanShutdown deletes it, both finding it through markerPath. The outbox repair does not
 * look at the marker, so the caller decides when to run it. Failures end as warnings and a plain
 * result.
 */
#include "infrastructure/database/crash_recovery_manager.h"

#include "infrastructure/database/db_gateway.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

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

bool CrashRecoveryManager::checkForCrashOnStartup()
{
    try {
        const QString marker = markerPath();
        if (QFile::exists(marker)) {
            qWarning().noquote() << "[CrashRecovery] Alert: Interrupted crash detected from last "
                                    "session.";
            return true;
        }
        // On a first run the folder may not exist yet, and QSaveFile does not create it.
        QDir().mkpath(QFileInfo(marker).absolutePath());
        // QSaveFile writes to a temporary file and renames it in commit, so an interrupted write
        // leaves no half-written marker. The time inside is not read back here; the file's
        // existence is the signal.
        QSaveFile file(marker);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(json::toIso8601(Clock::instance().now()).toUtf8()) < 0 || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception &error) {
        qWarning().noquote() << "[CrashRecovery] Failed to perform lock file checks: "
                        + QString::fromUtf8(error.what());
    }
    return false;
}

void CrashRecoveryManager::markAppCleanShutdown()
{
    try {
        QFile marker(markerPath());
        // A missing marker is no failure: a second call returns without logging.
        if (!marker.exists())
            return;
        if (!marker.remove())
            throw std::runtime_error(marker.errorString().toStdString());
        qInfo().noquote() << "[CrashRecovery] App shut down cleanly. Session lock released.";
    } catch (const std::exception &error) {
        qWarning().noquote() << "[CrashRecovery] Failed to clear session lock: "
                        + QString::fromUtf8(error.what());
    }
}

int CrashRecoveryManager::recoverInterruptedSyncJobs()
{
    int recovered = 0;
    try {
        // Both updates commit together. The count is assigned once the transaction has returned,
        // so a failure in it leaves the answer at 0.
        recovered = m_gateway->transaction([&] {
            // With a limit of 5, a SENDING row with 5 attempts becomes DEAD_LETTER here, and one
            // with 3 goes back to PENDING below. Retired rows are not part of the returned count.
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
            qWarning().noquote() << QStringLiteral("[CrashRecovery] %1 yarıda kalmış (SENDING) "
                                                   "outbox satırı bulundu. PENDING durumuna "
                                                   "alınıyor...")
                                            .arg(recovered);
        }
        // COUNT(*) yields one row even for an empty table, so at(0) has something to read. If this
        // query throws, the rows already put back are still counted in the answer.
        const qint64 unresolved
                = m_gateway
                          ->rawQuery(QStringLiteral("SELECT COUNT(*) as cnt FROM failed_push_log "
                                                    "WHERE resolved = 0"))
                          .at(0)["cnt"]
                          .get<qint64>();
        if (unresolved > 0) {
            qWarning().noquote()
                    << QStringLiteral("[CrashRecovery] failed_push_log’da %1 çözümlenmemiş hata "
                                      "kaydı var.")
                               .arg(unresolved);
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "[CrashRecovery] Kurtarma işlemi hata verdi: "
                        + QString::fromUtf8(error.what());
    }
    return recovered;
}

} // namespace korvane
