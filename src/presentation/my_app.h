#pragma once

#include "infrastructure/bootstrap/startup_diagnostics_result.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "infrastructure/update/update_info.h"
#include "platform/async/timer_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace korvane {

class AppNotificationHost;
class BrandedSplashScreen;
class Container;
class ForceUpdatePage;
class RouterView;

// The root view and the start-up gate of the program: the branded splash while the start-up
// checks run, the splash in its failure form (with a retry that runs the checks again) when they
// fail, and the routed application once they pass. Once the checks have passed it warms the
// background services, asks for updates (at most 12 s at start, then on every return to the
// program and every 900 s), offers an optional release once per version, shows the mandatory
// update page for the rest of the run when a release demands it, and asks for the day's backup
// at start and every 4 hours. It releases the session lock when the program quits or the view
// goes.
class MyApp : public QWidget
{
    Q_OBJECT
public:
    using Diagnostics = std::function<QCoro::Task<StartupDiagnosticsResult>(Container &)>;
    using UpdateQuery = std::function<QCoro::Task<UpdateInfo>(Container &)>;
    // Shows the update dialog over `host`; true when it was closed with a yes.
    using UpdatePresenter = std::function<QCoro::Task<bool>(QWidget *host, UpdateInfo info)>;

    static constexpr int kStartupUpdateLimitMs = 12000;
    static constexpr int kReleaseCheckPeriodMs = 900 * 1000;
    static constexpr int kAutoBackupPeriodMs = 14400 * 1000;
    // What the mandatory-update page shows when the release names nothing.
    static const QString kDefaultForcedVersion;
    static const QString kDefaultForcedNotes;
    static const QString kDefaultDownloadPath;

    // Every part defaults to the program's own: its start-up checks, the event loop's timers,
    // the about controller's update check and dialog, and the one warm-up list.
    struct Options
    {
        Diagnostics diagnostics;
        TimerSource *timers = nullptr;
        UpdateQuery updateQuery;
        UpdatePresenter presentUpdate;
        std::function<void(Container &)> warmUp;
    };

    // `container` must outlive the view.
    explicit MyApp(Container &container, Diagnostics diagnostics = {}, QWidget *parent = nullptr);
    MyApp(Container &container, Options options, QWidget *parent = nullptr);
    ~MyApp() override;

    bool isCheckingVersion() const { return m_isCheckingVersion; }
    bool isForceUpdate() const { return m_isForceUpdate; }
    bool isUpdateDialogOpen() const { return m_isUpdateDialogOpen; }
    const std::optional<QString> &lastOfferedVersion() const { return m_lastOfferedVersion; }
    // Null unless a mandatory update has replaced the application.
    ForceUpdatePage *forceUpdatePage() const { return m_forceUpdatePage; }
    // As a return to the program does.
    void checkForLiveUpdateNow();

    bool isRunningDiagnostics() const { return m_isRunningDiagnostics; }
    const std::optional<QString> &startupError() const { return m_startupError; }
    BrandedSplashScreen *splash() const { return m_splash; }
    // Null until the checks have passed.
    RouterView *routedApplication() const { return m_routed; }
    // The notification strip every routed screen sits in; null until the checks have passed.
    AppNotificationHost *notificationHost() const { return m_notifications; }

    // Asks the user, over this view, whether a backup may take the damaged database's place;
    // closing the question without an answer is a no.
    static QCoro::Task<bool> confirmRepair(QPointer<MyApp> self,
                                           IntegrityCheckService::RepairProposal proposal);

private:
    static QCoro::Task<> runIntegrityDiagnostics(QPointer<MyApp> self);
    static QCoro::Task<> checkVersion(QPointer<MyApp> self);
    static QCoro::Task<> checkForLiveUpdate(QPointer<MyApp> self);
    void offerOptionalUpdate(const UpdateInfo &info);
    static QCoro::Task<> presentOptionalUpdate(QPointer<MyApp> self, UpdateInfo info);
    static QCoro::Task<> runAutoBackup(QPointer<Container> container);
    void triggerAutoBackup();
    void warmUpBackgroundServices();
    void scheduleReleaseCheck();
    void scheduleAutoBackup();
    void keepOffer(const UpdateInfo &info);
    void showForceUpdatePage();
    TimerSource &timers() const;
    void applyDiagnostics(const StartupDiagnosticsResult &result);
    void retryStartupChecks();
    void build();
    void showRoutedApplication();
    void markCleanShutdown();

    QPointer<Container> m_container;
    Options m_options;
    QStackedLayout *m_stack = nullptr;
    BrandedSplashScreen *m_splash = nullptr;
    RouterView *m_routed = nullptr;
    AppNotificationHost *m_notifications = nullptr;
    ForceUpdatePage *m_forceUpdatePage = nullptr;

    bool m_isRunningDiagnostics = true;
    std::optional<QString> m_startupError;
    std::optional<QString> m_startupErrorReference;
    std::optional<QString> m_startupErrorDetails;
    bool m_isCheckingVersion = true;
    bool m_isForceUpdate = false;
    QString m_latestVersion;
    QString m_releaseNotes;
    QString m_downloadUrl;
    std::optional<QString> m_sha256Hash;
    std::optional<QString> m_signature;
    std::optional<qint64> m_fileSizeBytes;
    std::unique_ptr<TimerSource::Handle> m_releaseCheckTimer;
    std::unique_ptr<TimerSource::Handle> m_autoBackupTimer;
    bool m_isCheckingLiveUpdate = false;
    bool m_isUpdateDialogOpen = false;
    std::optional<QString> m_lastOfferedVersion;
    bool m_backgroundServicesWarmed = false;
};

} // namespace korvane
