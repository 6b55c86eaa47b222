#pragma once

#include "config/environment_config.h"
#include "infrastructure/update/update_info.h"
#include "platform/errors/app_error.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvane {

class AppExit;
class SystemShell;

// One progress report of a download.
struct DownloadProgress
{
    qint64 receivedBytes = 0;
    std::optional<qint64> totalBytes;
    double fraction = 0.0;
};

// Stops a download: the dialog cancels it, the download listens and closes its connection at once.
class DownloadCancellationToken
{
public:
    using ListenerId = int;

    bool isCancelled() const { return m_cancelled; }
    // Calls every listener registered so far, in order, once.
    void cancel();
    // Called at once when the token is already cancelled.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

private:
    bool m_cancelled = false;
    ListenerId m_next = 0;
    std::map<ListenerId, std::function<void()>> m_listeners;
};

class DownloadCancelledException : public AppError
{
public:
    DownloadCancelledException()
        : AppError(QStringLiteral("Güncelleme indirmesi kullanıcı tarafından iptal edildi."))
    { }
};

enum class InstallResult { success, openFileFailed };
// The value's name, as the dialog shows it.
QString toString(InstallResult result);

// The self-update's one service: asks for a newer release, downloads its installer into the
// temporary folder (resuming a cut download), proves it by its SHA-256 and an RSA signature of a
// trusted key, and hands it to a runner script that outlives the program.
class ReleaseManagerService
{
public:
    struct Options
    {
        EnvironmentConfig config = EnvironmentConfig::current();
        // Where the installer, its partial file, the runner and the error log go.
        QString temporaryFolder;
        std::shared_ptr<SystemShell> shell;
        std::shared_ptr<AppExit> exit;
        // The executable that runs now, restarted when the installer fails.
        QString runningExecutable;
        // Where the installer puts the new program (%ProgramFiles%\Korvane OS\korvaneos.exe on
        // Windows).
        QString installedExecutable;
        int checkTimeoutMs = 10000;
        int downloadAnswerTimeoutMs = 30000;
    };

    // Called per received chunk; false stops the download (its listener has gone).
    using ProgressListener = std::function<bool(const DownloadProgress &)>;

    explicit ReleaseManagerService(Options options);
    ~ReleaseManagerService();

    // Never fails: every failure is logged and answered without update.
    QCoro::Task<UpdateInfo> checkForUpdates(std::optional<QString> companyId,
                                            QString currentVersion,
                                            QString installationId,
                                            std::optional<QString> accessToken);

    // Ends when the installer file is complete. Throws DownloadCancelledException when the token
    // was cancelled (or the listener stopped it), otherwise the error that stopped it; the
    // partial file stays for the next attempt.
    QCoro::Task<> downloadUpdate(std::shared_ptr<DownloadCancellationToken> token,
                                 std::optional<QString> installationId,
                                 std::optional<QString> accessToken,
                                 UpdateInfo info,
                                 ProgressListener onProgress);

    std::optional<QString> getDownloadedFile(const QString &version) const;

    // False, with a log line, for any fault of the digest or the signature; throws AppError
    // only when the file cannot be read.
    bool verifyDownload(const QString &file, const QString &expectedHash, const QString &signature);

    QCoro::Task<InstallResult> installUpdate(QString file, std::optional<QString> expectedHash);

    // The installer's name for a version (characters other than letters, digits, ".", "+" and
    // "-" become "_"), and where it and its partial file live.
    static QString installerFileName(const QString &version);
    QString installerPath(const QString &version) const;
    QString runnerScriptPath(const QString &installer) const;
    QString errorLogPath() const;
    // Where a release's installer is fetched from (without the production scheme check).
    QUrl downloadAddress(const UpdateInfo &info, const std::optional<QString> &installationId) const;

    // 64 lower-case hex characters, read as a stream. Throws AppError when the file cannot be
    // read.
    static QString computeSha256(const QString &file);

    const Options &options() const { return m_options; }

private:
    Options m_options;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace korvane
