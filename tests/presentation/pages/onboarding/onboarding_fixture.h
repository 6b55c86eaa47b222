#pragma once

#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/network/api_client.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/prefs/preferences.h"
#include "platform/router/router.h"
#include "presentation/app_entry.h"
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/router_view.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/database_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace korvane::test {

// Types `text` key by key; a letter outside ASCII, which the test library cannot click, is
// inserted as typed input.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(edit, c.toLatin1());
        else
            edit->insert(QString(c));
    }
}

// The sync period on fake time, so only the test starts cycles.
inline QCoro::Task<BootstrapResult>
onboardingProgramBootstrap(std::function<QCoro::Task<BootstrapResult>()> inner,
                           ManualTimerSource *syncTimers)
{
    BootstrapResult result = co_await inner();
    result.overrides.push_back(syncProvider.overrideWith([syncTimers](Ref &ref) {
        return std::make_shared<SyncNotifier>(ref, SyncNotifierOptions { .timers = syncTimers });
    }));
    co_return result;
}

// The whole program in a fresh home folder against an empty loopback cloud: nobody has an
// account yet, as on a newcomer's machine.
class OnboardingProgramTest : public ::testing::Test
{
protected:
    OnboardingProgramTest()
    {
        registerEmbeddedFonts();
        useHome(m_home);
        EnvironmentConfig config = EnvironmentConfig::current();
        config.apiBaseUrl = m_cloud.baseUrl();
        m_environment = std::make_unique<ScopedEnvironmentConfig>(config);
    }
    ~OnboardingProgramTest() override
    {
        closeProgram();
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    // Ends this installation and starts the program on a machine of its own (a fresh home
    // folder) against the same cloud: another workstation, on its first start.
    void startAnotherWorkstation(QSize size = QSize(1366, 768))
    {
        closeProgram();
        m_otherHome = std::make_unique<TempDir>();
        useHome(*m_otherHome);
        start(size);
    }

    void start(QSize size = QSize(1366, 768))
    {
        ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(size);
        AppEntry::Steps steps = AppEntry::programSteps();
        steps.bootstrap = [inner = steps.bootstrap, this] {
            return onboardingProgramBootstrap(inner, &m_syncTimers);
        };
        m_entry = std::make_unique<AppEntry>(*m_window, steps);
        m_window->show();
        m_entry->start();
        waitForState([&] { return page<LoginPage>() != nullptr; });
        // The start-up checks finish before a test goes on, so none is left running at its end.
        waitForState([&] { return app() && !app()->isRunningDiagnostics(); });
    }

    void useHome(const TempDir &home)
    {
        qputenv("KORVANE_HOME", home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(home.filePath(QStringLiteral("db")));
    }
    void closeProgram()
    {
        m_entry.reset();
        m_window.reset();
        processEvents();
        SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        DatabaseManager::instance().database().reset();
        Preferences::setInstance(nullptr);
    }

    MyApp *app() const { return qobject_cast<MyApp *>(m_window->centralWidget()); }
    RouterView *routed() const { return app() ? app()->routedApplication() : nullptr; }
    Container &container() const { return *m_entry->container(); }
    QString location() const { return routed()->router().current().state.location; }
    template<typename P>
    P *page() const
    {
        return routed() ? qobject_cast<P *>(routed()->currentPage()) : nullptr;
    }

    Json control(const char *name, const Json &args = Json::object())
    {
        return awaitTask(m_control->post(QStringLiteral("/__control/") + QLatin1String(name), args))
                .json();
    }
    // The register calls the double received, oldest first.
    std::vector<Json> registrations()
    {
        const Json answer = control("received", Json { { "path", "/api/v1/auth/register" } });
        std::vector<Json> bodies;
        for (const Json &r : answer.value("requests", Json::array()))
            bodies.push_back(Json::parse(r.value("body", std::string("null"))));
        return bodies;
    }

    TempDir m_home;
    std::unique_ptr<TempDir> m_otherHome;
    CloudDoubleProcess m_cloud;
    std::shared_ptr<ApiClient> m_control = std::make_shared<ApiClient>(m_cloud.origin());
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    ManualTimerSource m_syncTimers;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
};

} // namespace korvane::test
