#include "program_start.h"

#include "config/app_routes.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/prefs/preferences.h"
#include "presentation/app_entry.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/pages/shell/app_shell.h"
#include "presentation/router_view.h"
#include "providers/auth/auth_providers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

namespace korvane::bench {
namespace {

// The program's bootstrap unchanged, noting when it has finished: the start-up checks begin
// in the same turn of the event loop, so the loop alone cannot tell the two apart.
QCoro::Task<BootstrapResult> noteWhenDone(std::function<QCoro::Task<BootstrapResult>()> bootstrap,
                                          QElapsedTimer clock,
                                          std::shared_ptr<double> doneAt)
{
    auto running = bootstrap();
    BootstrapResult result = co_await running;
    *doneAt = double(clock.nsecsElapsed()) / 1e6;
    co_return result;
}

} // namespace

ProgramStart::ProgramStart(QSize windowSize)
    : m_window(std::make_unique<MainWindow>())
{
    m_clock.start();
    m_window->resize(windowSize);
    AppEntry::Steps steps = AppEntry::programSteps();
    steps.bootstrap = [bootstrap = steps.bootstrap, clock = m_clock, doneAt = m_bootstrapped] {
        return noteWhenDone(bootstrap, clock, doneAt);
    };
    m_entry = std::make_unique<AppEntry>(*m_window, std::move(steps));
}

ProgramStart::~ProgramStart()
{
    m_entry.reset();
    m_window.reset();
    // The views the entry replaced go with their deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Work the start began may still be writing the home, the automatic backup above all, and
    // the home is copied or removed next: each finished step may start another, so the loop
    // turns until a turn finds no worker busy.
    do {
        QThreadPool::globalInstance()->waitForDone();
        ReportReadConnection::waitForWorkers();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
    SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
    DatabaseManager::instance().database().setCutoffLock(nullptr);
    DatabaseManager::instance().database().reset();
    Preferences::setInstance(nullptr);
}

ProgramStart::Outcome ProgramStart::run(int timeoutMs)
{
    // As the program's main: the window first, the entry from the event loop.
    m_window->show();
    QTimer::singleShot(0, m_entry.get(), [entry = m_entry.get()] { entry->start(); });

    std::optional<Outcome> outcome;
    QEventLoop loop;
    // The checks run between events; a short tick looks after every turn of the loop.
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        outcome = outcomeNow();
        if (outcome)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        outcome = Outcome::Timeout;
        loop.quit();
    });
    tick.start();
    limit.start(timeoutMs);
    loop.exec();
    if (*outcome == Outcome::Shell)
        m_window->repaint();
    m_stages.finished = double(m_clock.nsecsElapsed()) / 1e6;
    return *outcome;
}

std::optional<ProgramStart::Outcome> ProgramStart::outcomeNow()
{
    const double now = double(m_clock.nsecsElapsed()) / 1e6;
    m_stages.bootstrapped = *m_bootstrapped;
    if (auto *splash = qobject_cast<BrandedSplashScreen *>(m_window->centralWidget())) {
        if (splash->config().isFailure()) {
            m_detail = splash->config().technicalDetails.value_or(*splash->config().errorMessage);
            return Outcome::Failure;
        }
    }
    auto *app = qobject_cast<MyApp *>(m_window->centralWidget());
    if (!app)
        return std::nullopt;
    if (app->startupError()) {
        m_detail = *app->startupError();
        return Outcome::Failure;
    }
    RouterView *routed = app->routedApplication();
    if (!routed)
        return std::nullopt;
    if (m_stages.checked == 0)
        m_stages.checked = now;
    const RouteMatch &current = routed->router().current();
    m_detail = current.state.location;
    // The router opens on the sign-in screen while the stored user is still being restored;
    // only a settled sign-in state that leaves it there means no session came back.
    const bool signInShown = current.state.location == AppRoutes::login
            || current.state.location == AppRoutes::loginForm;
    if (signInShown && !m_entry->container()->read(authNotifierProvider)->state().isLoading())
        return Outcome::SignIn;
    const AppShell *shell = routed->shell();
    const bool exposed = m_window->windowHandle() && m_window->windowHandle()->isExposed();
    if (shell && shell->isVisible() && exposed && current.shellBranch() >= 0)
        return Outcome::Shell;
    return std::nullopt;
}

} // namespace korvane::bench
