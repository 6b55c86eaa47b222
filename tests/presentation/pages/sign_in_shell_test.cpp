/*
 * Drives the whole program through its widgets, from start-up to the sign-in form, the tabbed
 * shell, a sign-out and an offline sign-in, against a cloud double in a process of its own. The
 * fixture constructor points the home folder, the database folder and the service address at
 * throwaway places before any window exists; start() then builds the window and the entry and
 * waits for the landing screen. The helpers ask the router for the current page on each call,
 * because navigation replaces it. The one test is a single long sequence in which each part begins
 * in the state the previous part left, so its steps cannot be reordered.
 */
#include "config/app_routes.h"
#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/container/container.h"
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
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/cutoff_maintenance_banner.h"
#include "presentation/widgets/korvane_empty_state.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/router_providers.h"
#include "providers/app/shell_providers.h"
#include "providers/auth/auth_providers.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>

namespace korvane {
namespace {

// Finds the first child with this object name that is on screen. Hidden tabs keep their widgets,
// so a plain findChild() could return one the user cannot see. A null name matches children of any
// name, which leaves the type alone to select. With no visible match the result is null, which
// click() turns into a test failure.
template<typename W = QPushButton>
W *visible(QWidget &root, const QString &name)
{
    for (W *w : root.findChildren<W *>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

// Whether the unselected `tab` draws a focus ring: its left edge, where the ring runs, differs
// from that of `plain`, an unselected tab without focus.
bool drawsFocusRing(QWidget *tab, QWidget *plain)
{
    const QImage a = tab->grab().toImage();
    const QImage b = plain->grab().toImage();
    // Compares five pixels, x = 2 to 6, halfway down each image. Each image uses its own height,
    // so tabs of unequal height are still compared at their middles.
    for (int x = 2; x <= 6; ++x) {
        if (a.pixel(x, a.height() / 2) != b.pixel(x, b.height() / 2))
            return true;
    }
    return false;
}

// The whole program in one window against the loopback cloud with its demo company: the real
// bootstrap, start-up checks, router and screens, in a fresh home folder.
class SignInShellTest : public ::testing::Test
{
protected:
    SignInShellTest()
    {
        registerEmbeddedFonts();
        // Both folders are redirected here, ahead of start(), so that the program's start-up
        // already meets the temporary ones.
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
        const QString demo = m_cloud->readLine();
        const QRegularExpression pattern(QStringLiteral("email=(\\S+) password=(\\S+)"));
        const QRegularExpressionMatch match = pattern.match(demo);
        m_email = match.captured(1);
        m_password = match.captured(2);
        // Copies the current settings and changes the service address alone. The scoped object is
        // a member so that the override lasts as long as the fixture.
        EnvironmentConfig config = EnvironmentConfig::current();
        config.apiBaseUrl = m_cloud->baseUrl();
        m_environment = std::make_unique<ScopedEnvironmentConfig>(config);
    }
    ~SignInShellTest() override
    {
        // The entry holds a reference to the window, so it goes first. Both are destroyed here
        // rather than with the other members, because the shared objects they may use are reset in
        // the lines that follow.
        m_entry.reset();
        m_window.reset();
        test::processEvents();
        // The lock is looked up by path while KORVANE_HOME is still set. These objects are reached
        // through process-wide accessors and outlive the fixture, so whatever this test put into
        // them has to be taken out for the next one.
        SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        DatabaseManager::instance().database().reset();
        Preferences::setInstance(nullptr);
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    // Has to run before the other helpers, which dereference m_window or m_entry. The router is
    // awaited first, for up to 30 seconds, and then the landing page. A failed ASSERT leaves only
    // this function, not the test that called it.
    void start(QSize size = QSize(1366, 768))
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(size);
        m_entry = std::make_unique<AppEntry>(*m_window);
        m_window->show();
        m_entry->start();
        ASSERT_TRUE(test::waitUntil([&] { return routed() != nullptr; }, 30000));
        ASSERT_TRUE(test::waitUntil([&] { return page<LoginPage>() != nullptr; }, 5000));
    }

    // Null while the window's central widget is something other than the routed program, as it can
    // be during start-up; routed() and page() pass that null on.
    MyApp *app() const { return qobject_cast<MyApp *>(m_window->centralWidget()); }
    RouterView *routed() const { return app() ? app()->routedApplication() : nullptr; }
    Container &container() const { return *m_entry->container(); }
    // Unlike page(), this does not check for a missing router, so it is usable only once start()
    // has succeeded.
    QString location() const { return routed()->router().current().state.location; }

    // Yields null when the current page is of another class, so the same call serves both to reach
    // a page and to check that navigation arrived there.
    template<typename P>
    P *page() const
    {
        return routed() ? qobject_cast<P *>(routed()->currentPage()) : nullptr;
    }

    void click(QAbstractButton *button)
    {
        // Catches a button that visible() did not find. Events are processed after the click so
        // that navigation it queued can take effect before the caller's next check.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        test::processEvents();
    }

    // Types into the sign-in form as a user would and presses the button.
    void signInThroughTheForm(const QString &user, const QString &password)
    {
        LoginFormPage *form = page<LoginFormPage>();
        ASSERT_TRUE(form);
        // Clears what an earlier attempt or the remembered user name left behind, since typed keys
        // would be added to it.
        form->userField()->edit()->clear();
        form->passwordField()->edit()->clear();
        QTest::keyClicks(form->userField()->edit(), user);
        // The password keys are sent straight to their field whatever has the focus, so only the
        // expectation below proves that Enter moved it.
        QTest::keyClick(form->userField()->edit(), Qt::Key_Return);
        EXPECT_TRUE(form->passwordField()->edit()->hasFocus()) << "Enter moves to the password";
        QTest::keyClicks(form->passwordField()->edit(), password);
        // Returns without waiting for the answer; callers wait for the form to stop being busy or
        // for the shell to appear.
        click(form->signInButton()->button());
    }

    // Members are destroyed in reverse order, so the temporary folder outlasts the cloud process
    // and everything else declared below it.
    test::TempDir m_home;
    std::unique_ptr<test::CloudDoubleProcess> m_cloud
            = std::make_unique<test::CloudDoubleProcess>(QStringList { "--seed-demo" });
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QString m_email;
    QString m_password;
};

TEST_F(SignInShellTest, SignsInThroughTheFormReachesTheShellSignsOutAndSignsInOffline)
{
    ASSERT_TRUE(m_cloud->isRunning()) << m_cloud->errorString().toStdString();
    ASSERT_FALSE(m_email.isEmpty());
    start();
    EXPECT_EQ(location(), AppRoutes::login);
    EXPECT_FALSE(page<LoginPage>()->logoutNotice()->isVisible()) << "nobody was signed out";
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("sign_in_landing"));

    click(visible(*m_window, QStringLiteral("Giriş Yap")));
    ASSERT_TRUE(page<LoginFormPage>());
    EXPECT_EQ(location(), AppRoutes::loginForm);
    test::processEvents();
    LoginFormPage *form = page<LoginFormPage>();
    EXPECT_TRUE(form->rememberMe()->isChecked()) << "ticked while never stored";
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("sign_in_form"));

    // Nothing typed: the form's own message, and nothing is sent.
    click(form->signInButton()->button());
    EXPECT_EQ(form->errorBox()->text(), QStringLiteral("Kullanıcı adı ve şifre zorunludur."));
    EXPECT_FALSE(form->isBusy());

    // A wrong password: the service's Turkish message in the red box, the fields kept.
    signInThroughTheForm(QStringLiteral("  ") + m_email, QStringLiteral("yanlis-sifre-1"));
    // Relies on the click having made the form busy already; otherwise this wait would end at once
    // and the message would be read too early.
    ASSERT_TRUE(test::waitUntil([&] { return !form->isBusy(); }, 10000));
    EXPECT_EQ(form->errorBox()->text(), QStringLiteral("E-posta veya şifre hatalı."));
    EXPECT_TRUE(form->errorBox()->isVisible());
    EXPECT_TRUE(form->userField()->edit()->isEnabled());
    EXPECT_EQ(location(), AppRoutes::loginForm);
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("sign_in_form_error"));

    // The right one: the router leaves for the shell and its home tab.
    signInThroughTheForm(m_email, m_password);
    // The form is read only when the wait fails, which is when the router has not left it.
    ASSERT_TRUE(test::waitUntil([&] { return routed()->shell() != nullptr; }, 10000))
            << form->errorBox()->text().toStdString();
    EXPECT_EQ(location(), AppRoutes::home);
    AppShell *shell = routed()->shell();
    EXPECT_EQ(shell->currentBranch(), 0);
    QStringList tabs;
    for (const NavItem &item : shell->navBar()->items())
        tabs << item.label;
    EXPECT_EQ(tabs, QStringList({ "Ana Sayfa", "Satış", "Siparişler", "Müşteriler", "Ürünler" }))
            << "the owner sees every tab";
    EXPECT_EQ(shell->navBar()->selectedIndex(), 0);
    EXPECT_FALSE(shell->maintenanceBanner()->isVisible()) << "the lock is idle";
    test::grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("shell_1366x768"));
    test::grabToPng(m_window.get(), QSize(800, 600), QStringLiteral("shell_800x600"));

    AppNotification notice;
    notice.text = QStringLiteral("Kasiyer ismi \"Kasa 1\" olarak güncellendi.");
    notice.backgroundColor = QColor(0x11, 0x87, 0x5D);
    // Posted through the static call and then looked for in this window's own host, which shows
    // that the two are connected.
    AppNotificationHost::show(notice);
    ASSERT_TRUE(app()->notificationHost()->shown().has_value());
    test::grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("shell_notification"));
    app()->notificationHost()->showNext();

    // Each tab keeps its own stack: a screen opened in the customers tab is still there after a
    // visit to another tab, and a tap on the tab in front returns it to its top.
    auto tap = [&](const QString &label) {
        click(visible<QAbstractButton>(*shell->navBar(), QStringLiteral("navItem:") + label));
    };
    tap(QStringLiteral("Müşteriler"));
    EXPECT_EQ(location(), AppRoutes::customers);
    // Branches count from zero in the order of the labels checked above, so Müşteriler is 3 and
    // Satış is 1.
    EXPECT_EQ(container().read(activeShellIndexProvider)->state(), 3);
    // Siparişler serves as the plain tab: it is not selected and has not been tapped so far.
    EXPECT_FALSE(drawsFocusRing(
            visible<QAbstractButton>(*shell->navBar(), QStringLiteral("navItem:Ana Sayfa")),
            visible<QAbstractButton>(*shell->navBar(), QStringLiteral("navItem:Siparişler"))))
            << "the home tab left behind keeps no focus ring";
    routed()->router().push(AppRoutes::customerAdd());
    // Kept to tell the same widget from a new one built for the same location. The stack now holds
    // the customer list and this screen, hence 2.
    QWidget *added = routed()->currentPage();
    EXPECT_EQ(shell->branchStack(3)->count(), 2);
    tap(QStringLiteral("Satış"));
    EXPECT_EQ(location(), AppRoutes::sales);
    EXPECT_EQ(shell->currentBranch(), 1);
    EXPECT_EQ(shell->branchStack(3)->count(), 2) << "the hidden tab keeps its screens";
    tap(QStringLiteral("Müşteriler"));
    EXPECT_EQ(location(), AppRoutes::customerAdd());
    EXPECT_EQ(routed()->currentPage(), added) << "the same screen, where it was left";
    tap(QStringLiteral("Müşteriler"));
    EXPECT_EQ(location(), AppRoutes::customers) << "the tab in front goes back to its top";
    // The location changes at once, but the popped screen may leave the stack later, so the count
    // is awaited.
    ASSERT_TRUE(test::waitUntil([&] { return shell->branchStack(3)->count() == 1; }, 10000));

    // Signing out from the account screen ends on the landing screen, without a notice.
    // The account is reached through the header's settings button and the settings' row.
    tap(QStringLiteral("Ana Sayfa"));
    // The null name accepts any page layout, and visibility picks the one in front.
    click(visible<PosPageLayout>(*m_window, {})->settingsButton());
    ASSERT_TRUE(test::waitUntil([&] {
        return visible<QAbstractButton>(*m_window, QStringLiteral("settingsRow:Hesabım"));
    }, 10000));
    click(visible<QAbstractButton>(*m_window, QStringLiteral("settingsRow:Hesabım")));
    ASSERT_TRUE(page<AccountPage>());
    test::grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("account"));
    click(visible(*m_window, QStringLiteral("Oturumu kapat")));
    ASSERT_TRUE(test::waitUntil([&] { return page<LoginPage>() != nullptr; }, 10000));
    EXPECT_EQ(location(), AppRoutes::login);
    EXPECT_EQ(routed()->shell(), nullptr) << "leaving the shell discards its tabs";
    EXPECT_FALSE(page<LoginPage>()->logoutNotice()->isVisible()) << "a manual sign-out";

    // With the cloud gone the same user signs in offline within the lease; the remembered
    // user name is filled in.
    m_cloud.reset();
    click(visible(*m_window, QStringLiteral("Giriş Yap")));
    ASSERT_TRUE(page<LoginFormPage>());
    // The remembered name may arrive after the page is shown. Waiting for it keeps a late fill
    // from landing on top of the text typed next.
    ASSERT_TRUE(test::waitUntil(
            [&] { return page<LoginFormPage>()->userField()->text() == m_email; }, 10000));
    signInThroughTheForm(m_email, m_password);
    // The page is fetched again for the message because `form` belongs to the first visit.
    ASSERT_TRUE(test::waitUntil([&] { return routed()->shell() != nullptr; }, 15000))
            << page<LoginFormPage>()->errorBox()->text().toStdString();
    EXPECT_EQ(location(), AppRoutes::home);
}

} // namespace
} // namespace korvane
