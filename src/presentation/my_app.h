#pragma once

#include "infrastructure/bootstrap/startup_diagnostics_result.h"
#include "infrastructure/database/file/integrity_check_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace korvane {

class AppNotificationHost;
class BrandedSplashScreen;
class Container;
class RouterView;

// The root view and the start-up gate of the program: the branded splash while the start-up
// checks run, the splash in its failure form (with a retry that runs the checks again) when they
// fail, and the routed application once they pass. It releases the session lock when the
// program quits or the view goes.
class MyApp : public QWidget
{
    Q_OBJECT
public:
    using Diagnostics = std::function<QCoro::Task<StartupDiagnosticsResult>(Container &)>;

    // `diagnostics` defaults to the program's start-up checks; `container` must outlive the view.
    explicit MyApp(Container &container, Diagnostics diagnostics = {}, QWidget *parent = nullptr);
    ~MyApp() override;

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
    void applyDiagnostics(const StartupDiagnosticsResult &result);
    void retryStartupChecks();
    void build();
    void showRoutedApplication();
    void markCleanShutdown();

    QPointer<Container> m_container;
    Diagnostics m_diagnostics;
    QStackedLayout *m_stack = nullptr;
    BrandedSplashScreen *m_splash = nullptr;
    RouterView *m_routed = nullptr;
    AppNotificationHost *m_notifications = nullptr;

    bool m_isRunningDiagnostics = true;
    std::optional<QString> m_startupError;
    std::optional<QString> m_startupErrorReference;
    std::optional<QString> m_startupErrorDetails;
    // No start-up update check yet: it counts as finished once the checks have passed.
    bool m_isCheckingVersion = true;
};

} // namespace korvane
