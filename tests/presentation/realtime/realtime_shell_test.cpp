/*
 * Runs the real program start against a cloud double in its own process and follows the live link
 * from sign-in through events, a server close and missing pongs to sign-out. RealtimeShellTest
 * wraps the program's bootstrap so that the realtime and sync timers move only when the test
 * advances them. The test then drives the interface by clicks, the server through control posts,
 * and judges the result from the connection state and from the requests the double recorded.
 * Because the steps share one session, the pull and socket counts build on each other and their
 * order matters.
 */
#include "config/app_routes.h"
#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/realtime/realtime_double.h"
#include "platform/container/container.h"
#include "platform/json/json.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/prefs/preferences.h"
#include "presentation/app_entry.h"
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/account_page.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/pages/shell/app_shell.h"
#include "presentation/router_view.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/app_bootstrap.h"
#include "providers/auth/auth_providers.h"
#include "providers/sync/realtime_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace korvane {
namespace {

// The program's own bootstrap, with the realtime timers and the sync period on fake time and
// the shared-hardware pass counted.
QCoro::Task<BootstrapResult> realtimeShellBootstrap(std::function<QCoro::Task<BootstrapResult>()> inner,
                                                    ManualTimerSource *realtimeTimers,
                                                    ManualTimerSource *syncTimers,
                                                    std::shared_ptr<int> hardwarePasses)
{
    // The program's bootstrap finishes first and its result is extended, so its own overrides stay
    // in place. inner is taken by value because the coroutine still needs it after the caller's
    // full expression has ended; a reference could dangle.
    BootstrapResult result = co_await inner();
    // The empty deleter leaves ownership with the fixture: the timer source is a plain member and
    // must not be deleted when the last shared_ptr goes.
    result.overrides.push_back(realtimeTimerSourceProvider.overrideWithValue(
            std::shared_ptr<TimerSource>(realtimeTimers, [](TimerSource *) { })));
    result.overrides.push_back(syncProvider.overrideWith([syncTimers](Ref &ref) {
        return std::make_shared<SyncNotifier>(ref, SyncNotifierOptions { .timers = syncTimers });
    }));
    result.overrides.push_back(sharedHardwarePassProvider.overrideWithValue(
            std::make_shared<SharedHardwarePass>([hardwarePasses] { ++*hardwarePasses; })));
    co_return result;
}

// Holds one program instance with its own home folder, database folder and cloud double. A test
// calls start(), then signIn(), and sets m_companyId before it calls publish(). The ASSERT macros
// inside the helpers end only the helper, so the test body goes on after such a failure.
class RealtimeShellTest : public ::testing::Test
{
protected:
    RealtimeShellTest()
    {
        registerEmbeddedFonts();
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
        // The double announces its demo account on a line of output; the two groups take the runs
        // of non-space characters after "email=" and "password=". Without a match both strings
        // stay empty and signing in fails later.
        const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+)")).match(m_cloud.readLine());
        m_email = match.captured(1);
        m_password = match.captured(2);
        EnvironmentConfig config = EnvironmentConfig::current();
        config.apiBaseUrl = m_cloud.baseUrl();
        m_environment = std::make_unique<ScopedEnvironmentConfig>(config);
    }
    ~RealtimeShellTest() override
    {
        // The entry was built on a reference to the window, so it goes first. Events are then
        // processed to let pending work finish before the database is reset, and the folder
        // override is cleared only after that.
        m_entry.reset();
        m_window.reset();
        test::processEvents();
        SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        DatabaseManager::instance().database().reset();
        Preferences::setInstance(nullptr);
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    void start()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1366, 768);
        AppEntry::Steps steps = AppEntry::programSteps();
        // The capture copies the original step before the assignment replaces it; calling
        // steps.bootstrap from inside would make the wrapper call itself.
        steps.bootstrap = [inner = steps.bootstrap, this] {
            return realtimeShellBootstrap(inner, &m_realtimeTimers, &m_syncTimers, m_hardwarePasses);
        };
        m_entry = std::make_unique<AppEntry>(*m_window, steps);
        m_window->show();
        m_entry->start();
        ASSERT_TRUE(test::waitUntil([&] { return page<LoginPage>() != nullptr; }, 30000));
    }

    // These lookups chain: app() is null while the central widget is something else, which makes
    // routed() and page() null too, so they can be polled during startup. container() has no such
    // check and needs a started entry.
    MyApp *app() const { return qobject_cast<MyApp *>(m_window->centralWidget()); }
    RouterView *routed() const { return app() ? app()->routedApplication() : nullptr; }
    Container &container() const { return *m_entry->container(); }
    template<typename P>
    P *page() const
    {
        return routed() ? qobject_cast<P *>(routed()->currentPage()) : nullptr;
    }
    template<typename W>
    W *visibleChild(const QString &name = {}) const
    {
        // Hidden widgets with the same name are skipped and the first visible match is returned,
        // or null if there is none. An empty name matches widgets of type W whatever they are
        // called.
        for (W *w : m_window->findChildren<W *>(name)) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }
    QPushButton *visibleButton(const QString &name) const
    {
        for (QPushButton *b : m_window->findChildren<QPushButton *>(name)) {
            if (b->isVisible())
                return b;
        }
        return nullptr;
    }
    void click(QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        test::processEvents();
    }
    void signIn()
    {
        click(visibleButton(QStringLiteral("Giriş Yap")));
        LoginFormPage *form = page<LoginFormPage>();
        ASSERT_TRUE(form);
        QTest::keyClicks(form->userField()->edit(), m_email);
        QTest::keyClicks(form->passwordField()->edit(), m_password);
        click(form->signInButton()->button());
        ASSERT_TRUE(test::waitUntil([&] { return routed()->shell() != nullptr; }, 15000));
    }

    Json control(const QString &name, const Json &args = Json::object())
    {
        return test::postDoubleControl(m_cloud.origin(), name, args);
    }
    // Returns the query strings of the requests the double has recorded for a path, so the list's
    // size is the number of requests so far and not since the last call.
    QStringList queries(const char *path)
    {
        QStringList out;
        for (const Json &r : control(QStringLiteral("received"), Json { { "path", path } })
                                     .value("requests", Json::array()))
            out.append(json::text(r, "query"));
        return out;
    }
    int pulls() { return int(queries("/api/v4/sync/pull").size()); }
    int publish(const QString &type)
    {
        // The result is the number of receivers the double reports; -1 marks an answer without
        // that field, so it cannot pass for 0, "nobody subscribed".
        return control(QStringLiteral("realtime/event"),
                       Json { { "company_id", m_companyId }, { "type", type } })
                .value("delivered", -1);
    }
    RealtimeStatus status() { return container().read(connectionStateProvider)->state(); }
    bool waitStatus(RealtimeStatus s, int ms = 10000)
    {
        return test::waitUntil([&] { return status() == s; }, ms);
    }
    // Any status but syncing counts as idle, even before a requested cycle has begun, so waits
    // that follow an event also check the pull count.
    bool syncIdle() { return container().read(syncProvider)->state().status != SyncStatus::syncing; }

    test::TempDir m_home;
    test::CloudDoubleProcess m_cloud { QStringList { "--seed-demo" } };
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    // Both timer sources are declared before the window and the entry and so are destroyed after
    // them; the overrides keep raw pointers to them.
    ManualTimerSource m_realtimeTimers;
    ManualTimerSource m_syncTimers;
    std::shared_ptr<int> m_hardwarePasses = std::make_shared<int>(0);
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QString m_email;
    QString m_password;
    QString m_companyId;
};

TEST_F(RealtimeShellTest, SignedInShellKeepsTheLiveLinkAndSignOutEndsIt)
{
    ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
    start();
    EXPECT_TRUE(queries("/api/v1/realtime/live").isEmpty()) << "nobody signed in, no socket";
    signIn();
    m_companyId = container().read(currentUserProvider)->value().companyId();
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    QStringList live = queries("/api/v1/realtime/live");
    ASSERT_EQ(live.size(), 1) << "the shell and the auto-sync open one socket";
    const QUrlQuery first(live.first());
    EXPECT_FALSE(first.queryItemValue(QStringLiteral("ticket")).isEmpty());
    EXPECT_EQ(first.queryItemValue(QStringLiteral("reconnectCount")), QStringLiteral("0"));

    // An order event asks for exactly one more cycle; a payment event reaches no topic.
    // (The sync period is on fake time: only requests start cycles.)
    ASSERT_TRUE(test::waitUntil([&] { return syncIdle(); }, 20000));
    // Counted once the sync is idle, so that a cycle begun by signing in is not mistaken for one
    // the event caused.
    const int before = pulls();
    // The connected status can come before the topic subscription is in place, so publishing is
    // repeated until one receiver is reported. Attempts that return 0 reached nobody and ask for
    // no cycle.
    ASSERT_TRUE(test::waitUntil([&] { return publish(QStringLiteral("order.created")) == 1; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return pulls() == before + 1 && syncIdle(); }, 20000))
            << container().read(syncProvider)->state().lastError.value_or(QString()).toStdString();
    EXPECT_EQ(publish(QStringLiteral("payment.recorded")), 0);
    test::processEvents(20);
    EXPECT_EQ(pulls(), before + 1);
    // The other three topics are subscribed too; a hardware event asks for a worker pass.
    EXPECT_EQ(publish(QStringLiteral("hardware_job.created")), 1);
    ASSERT_TRUE(test::waitUntil([&] { return *m_hardwarePasses == 1; }, 5000));
    EXPECT_EQ(publish(QStringLiteral("inventory.adjusted")), 1);
    EXPECT_EQ(publish(QStringLiteral("customer.updated")), 1);
    // The two events may share one cycle or get one each, so only a lower bound holds.
    ASSERT_TRUE(test::waitUntil([&] { return syncIdle() && pulls() >= before + 2; }, 20000));

    // A close from the server: back after 2 to 2.4 s with reconnectCount 1.
    control(QStringLiteral("realtime/close"), Json { { "code", 1001 }, { "reason", "test" } });
    ASSERT_TRUE(waitStatus(RealtimeStatus::reconnecting));
    m_realtimeTimers.advanceMs(1999);
    test::processEvents(20);
    EXPECT_EQ(queries("/api/v1/realtime/live").size(), 1) << "not before 2 s";
    // 1999 + 401 = 2400 ms, the top of the delay range, so the reconnect is due whatever delay was
    // chosen.
    m_realtimeTimers.advanceMs(401);
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    live = queries("/api/v1/realtime/live");
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(QUrlQuery(live[1]).queryItemValue(QStringLiteral("reconnectCount")), QStringLiteral("1"));

    // Without pongs the link drops 10 s after a ping and comes back.
    control(QStringLiteral("realtime/pong"), Json { { "enabled", false } });
    // The ping goes out at 30000 ms, and 9999 more leaves the 10 s wait for its pong one
    // millisecond short. The link must still be up here and drop on the next step.
    m_realtimeTimers.advanceMs(30000 + 9999);
    test::processEvents(20);
    EXPECT_EQ(status(), RealtimeStatus::connected);
    m_realtimeTimers.advanceMs(1);
    ASSERT_TRUE(waitStatus(RealtimeStatus::reconnecting));
    // Pongs are back on before the reconnect delay runs out, so the new link is answered again.
    control(QStringLiteral("realtime/pong"), Json { { "enabled", true } });
    m_realtimeTimers.advanceMs(2400);
    ASSERT_TRUE(waitStatus(RealtimeStatus::connected));
    EXPECT_EQ(queries("/api/v1/realtime/live").size(), 3);

    // Signing out leaves no socket, now or later.
    // The account is reached through the header's settings button and the settings' row.
    click(visibleChild<PosPageLayout>()->settingsButton());
    ASSERT_TRUE(test::waitUntil([&] {
        return visibleChild<QAbstractButton>(QStringLiteral("settingsRow:Hesabım")) != nullptr;
    }, 10000));
    click(visibleChild<QAbstractButton>(QStringLiteral("settingsRow:Hesabım")));
    ASSERT_TRUE(page<AccountPage>());
    click(visibleButton(QStringLiteral("Oturumu kapat")));
    ASSERT_TRUE(test::waitUntil([&] { return page<LoginPage>() != nullptr; }, 10000));
    ASSERT_TRUE(waitStatus(RealtimeStatus::disconnected));
    // Asking the double to close its sockets also tells how many were open. The poll gives the
    // server time to notice the disconnect, and the default of -1 keeps an answer without the
    // field from passing as 0.
    EXPECT_TRUE(test::waitUntil([&] {
        return control(QStringLiteral("realtime/close")).value("closed", -1) == 0;
    }, 5000));
    // Ten minutes of fake time would fire a leftover reconnect timer; the count staying at 3 shows
    // that none opened a socket.
    m_realtimeTimers.advanceMs(10 * 60 * 1000);
    test::processEvents(50);
    EXPECT_EQ(queries("/api/v1/realtime/live").size(), 3);
    EXPECT_EQ(status(), RealtimeStatus::disconnected);
}

} // namespace
} // namespace korvane
