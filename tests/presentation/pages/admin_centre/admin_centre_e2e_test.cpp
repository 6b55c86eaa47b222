/*
 * Runs the program's own start-up against a seeded cloud process, signs in through the login form
 * and follows one failed sync from the outbox to the recovery page. The constructor redirects the
 * home folder, the database path and the API address before any window exists; startSignedIn()
 * then builds the window and the entry and types the credentials the cloud printed. Sync timers
 * run on fake time, so the test triggers the failing cycle itself. The destructor undoes the
 * process-wide state in a fixed order.
 */
#include "config/app_routes.h"
#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/prefs/preferences.h"
#include "presentation/app_entry.h"
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/admin/admin_page.h"
#include "presentation/pages/admin/recovery_center_page.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/router_view.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/database_providers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace korvane {
namespace {

// The sync period on fake time, so only the test starts cycles.
QCoro::Task<BootstrapResult> adminCentreBootstrap(std::function<QCoro::Task<BootstrapResult>()> inner,
                                                  ManualTimerSource *syncTimers)
{
    // Both parameters are taken by value, so they live in the coroutine frame and stay valid while
    // inner() is suspended.
    BootstrapResult result = co_await inner();
    // Appended after the program's own overrides are complete. The factory runs later and keeps a
    // raw pointer, so the timer source must outlive the container.
    result.overrides.push_back(syncProvider.overrideWith([syncTimers](Ref &ref) {
        return std::make_shared<SyncNotifier>(ref, SyncNotifierOptions { .timers = syncTimers });
    }));
    co_return result;
}

// The whole program against the loopback cloud, signed in as the demo company's owner.
class AdminCentreEndToEnd : public ::testing::Test
{
protected:
    AdminCentreEndToEnd()
    {
        registerEmbeddedFonts();
        // The home folder and the database path are redirected before the program starts, so its
        // data goes to the temporary folder.
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
        // Reads the credentials from the line the cloud prints. "email=demo password=x1" gives
        // "demo" and "x1", as each group stops at white space; a line that does not match leaves
        // both empty.
        const QRegularExpressionMatch match = QRegularExpression(
                QStringLiteral("email=(\\S+) password=(\\S+)")).match(m_cloud.readLine());
        m_email = match.captured(1);
        m_password = match.captured(2);
        // Starts from a copy of the current settings and changes the API address alone, so the
        // rest of the program's configuration stays as it is.
        EnvironmentConfig config = EnvironmentConfig::current();
        config.apiBaseUrl = m_cloud.baseUrl();
        m_environment = std::make_unique<ScopedEnvironmentConfig>(config);
    }
    ~AdminCentreEndToEnd() override
    {
        // The entry was built on a reference to the window, so it goes first. The events still
        // queued run before the database is reset below.
        m_entry.reset();
        m_window.reset();
        test::processEvents();
        // From here on the state belongs to the process, not to the fixture. The lock, the
        // database, the preferences, the path and the variable would otherwise carry over into the
        // next test.
        SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        DatabaseManager::instance().database().reset();
        Preferences::setInstance(nullptr);
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    // Gives null until the central widget is a MyApp. routed() and page() pass that null on, which
    // lets a wait poll them from the first moment of start-up.
    MyApp *app() const { return qobject_cast<MyApp *>(m_window->centralWidget()); }
    RouterView *routed() const { return app() ? app()->routedApplication() : nullptr; }
    Container &container() const { return *m_entry->container(); }
    template<typename P>
    P *page() const
    {
        return routed() ? qobject_cast<P *>(routed()->currentPage()) : nullptr;
    }
    // Several buttons can share an object name and findChildren() returns hidden ones too, so the
    // first visible match is taken, or null when there is none.
    QPushButton *visibleButton(const QString &name) const
    {
        for (QPushButton *b : m_window->findChildren<QPushButton *>(name))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    void startSignedIn()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1366, 768);
        AppEntry::Steps steps = AppEntry::programSteps();
        // The capture copies the original step before the assignment replaces it. Calling
        // steps.bootstrap from inside the lambda instead would make it call itself.
        steps.bootstrap = [inner = steps.bootstrap, this] {
            return adminCentreBootstrap(inner, &m_syncTimers);
        };
        m_entry = std::make_unique<AppEntry>(*m_window, steps);
        m_window->show();
        m_entry->start();
        test::waitForState([&] { return page<LoginPage>() != nullptr; });
        visibleButton(QStringLiteral("Giriş Yap"))->click();
        test::processEvents();
        LoginFormPage *form = page<LoginFormPage>();
        ASSERT_TRUE(form);
        QTest::keyClicks(form->userField()->edit(), m_email);
        QTest::keyClicks(form->passwordField()->edit(), m_password);
        QTest::mouseClick(form->signInButton()->button(), Qt::LeftButton);
        // The shell is missing on the login pages, so its presence marks the end of the sign-in.
        test::waitForState([&] { return routed() && routed()->shell() != nullptr; });
    }

    // Sends a command to the cloud's control side and waits for the reply: "script" is posted to
    // /__control/script. It uses its own client on the cloud's origin, apart from the program's
    // API address.
    Json control(const char *name, const Json &args = Json::object())
    {
        return test::awaitTask(m_control->post(QStringLiteral("/__control/") + QLatin1String(name), args))
                .json();
    }
    SyncState syncState() { return container().read(syncProvider)->state(); }

    // Declaration order matters here. The cloud comes before the control client that reads its
    // origin, and the temporary folder and the timers come before the entry, so they are destroyed
    // after it.
    test::TempDir m_home;
    test::CloudDoubleProcess m_cloud { QStringList { "--seed-demo" } };
    std::shared_ptr<ApiClient> m_control = std::make_shared<ApiClient>(m_cloud.origin());
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    ManualTimerSource m_syncTimers;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QString m_email;
    QString m_password;
};

TEST_F(AdminCentreEndToEnd, AFailedPushRaisesTheAlertAndInceleOpensTheRecoveryCentre)
{
    ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
    startSignedIn();
    // Lets any cycle begun by the sign-in finish, so it cannot use up the scripted failure or
    // overlap the cycle started below.
    test::waitForState([&] { return syncState().status != SyncStatus::syncing; });

    container().read(routerProvider)->push(AppRoutes::admin);
    test::processEvents();
    AdminPage *admin = page<AdminPage>();
    ASSERT_TRUE(admin);
    EXPECT_FALSE(admin->isLocked()) << "the owner gets in";

    // A local change waits, and the cloud refuses its push.
    const std::shared_ptr<DbGateway> gateway = container().read(dbGatewayProvider);
    // Written straight to the outbox, which gives the next cycle something to push. Without a
    // waiting change the scripted push path might not be called.
    SyncOutboxV4::enqueue(*gateway,
                          QStringLiteral("cust-e2e-1"),
                          QStringLiteral("customer"),
                          SyncOperation::upsert,
                          Json { { "id", "cust-e2e-1" }, { "name", "Deneme Müşteri" } });
    control("script", Json { { "path", "/api/v4/sync/push" }, { "status", 500 },
                             { "body", Json { { "message", "Sunucu geçici olarak hizmet veremiyor." } } } });
    // Returns when the cycle has ended, so the state can be read at once. The page still needs the
    // event loop to follow, hence the events processed before its card is checked.
    test::awaitTask(container().read(syncProvider)->triggerSync());
    ASSERT_EQ(syncState().status, SyncStatus::error);
    test::processEvents();
    ASSERT_TRUE(admin->alertCard()) << "the alert card follows the sync state";
    EXPECT_FALSE(admin->isHealthy());
    EXPECT_EQ(admin->pulseDot()->property("dotColor").toString(), QStringLiteral("#ef4444"));
    test::grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("admin_centre_e2e_alert_1366"));

    QPushButton *inspect = nullptr;
    for (QPushButton *b : admin->findChildren<QPushButton *>(QStringLiteral("İncele")))
        if (b->isVisible())
            inspect = b;
    ASSERT_TRUE(inspect);
    QTest::mouseClick(inspect, Qt::LeftButton);
    test::processEvents();
    // Searched from the window and not from the admin page, because the recovery page opens in an
    // overlay.
    RecoveryCenterPage *recovery = m_window->findChild<RecoveryCenterPage *>();
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(recovery->isVisible());
    test::grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("admin_centre_e2e_recovery_1366"));
    HostOverlay::containing(recovery)->accept();
    test::processEvents();
}

} // namespace
} // namespace korvane
