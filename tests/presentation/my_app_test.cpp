/*
 * Drives the application's root widget from the splash through the start-up checks to the routed
 * pages. Where a test injects its own checks, they end when it completes a Completer, so the
 * splash can be inspected before and after the result. The routing test uses checks that are
 * already complete and then changes the route access in the container to move between sign-in and
 * home. The last test runs the real checks in a temporary home folder and changes process-wide
 * settings, which it clears at its end. The container is created before the app in each test, so
 * it outlives the app that refers to it.
 */
#include "config/app_routes.h"
#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/services/auth_test_fixture.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/router/router.h"
#include "presentation/app_fonts.h"
#include "presentation/app_pages.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/pages/route_error_page.h"
#include "presentation/router_view.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/core_next_migration_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/router_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace korvane {
namespace {

// Returns the first visible button with exactly this text, or null. Hidden ones are skipped, and
// isVisible() also needs the parents to be shown, so the window must be shown before the search.
QPushButton *button(QWidget &root, const QString &text)
{
    for (QPushButton *b : root.findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

// Suspends until the caller completes its completer, and then returns that result. The parameter
// is taken by value because a reference into a vector such as `runs` could dangle when a later run
// makes the vector grow.
QCoro::Task<StartupDiagnosticsResult> answerLater(Completer<StartupDiagnosticsResult> answer)
{
    auto waiting = answer.future();
    co_return co_await waiting;
}

QCoro::Task<UpdateInfo> noUpdate()
{
    co_return UpdateInfo();
}

// The given checks, then an update service that offers nothing at once.
MyApp::Options checksThenNoUpdate(MyApp::Diagnostics diagnostics)
{
    MyApp::Options options;
    options.diagnostics = std::move(diagnostics);
    options.updateQuery = [](Container &) { return noUpdate(); };
    options.warmUp = [](Container &) { };
    return options;
}

TEST(MyApp, StaysOnTheSplashUntilTheChecksPassAndRetriesOnlyThem)
{
    registerEmbeddedFonts();
    Container container;
    std::vector<Completer<StartupDiagnosticsResult>> runs;
    MyApp app(container, checksThenNoUpdate([&](Container &) {
        // Each run of the checks adds a completer, so the size of `runs` counts the runs and
        // `runs.back()` answers the latest one.
        runs.emplace_back();
        return answerLater(runs.back());
    }));
    app.resize(900, 700);
    app.show();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(app.isRunningDiagnostics());
    EXPECT_EQ(app.splash()->headline(), QStringLiteral("Sistem kontrol ediliyor"));
    EXPECT_EQ(app.splash()->config().subtitle,
              QStringLiteral("Verileriniz ve yarım kalan işlemler güvenle hazırlanıyor."));

    // The expectations below follow at once, so complete() must carry the result to the splash
    // before it returns, without help from the event loop.
    runs.back().complete(StartupDiagnosticsResult::failed(
            QStringLiteral("Kritik Durum"),
            QStringLiteral("ERR-ROLLBACK-INCOMPLETE"),
            QStringLiteral("core_next_rollback_state: in_progress")));
    EXPECT_FALSE(app.isRunningDiagnostics());
    EXPECT_EQ(app.startupError(), QStringLiteral("Kritik Durum"));
    EXPECT_EQ(app.splash()->headline(), BrandedSplashScreen::failureTitle());
    EXPECT_EQ(app.routedApplication(), nullptr) << "nothing of the application after a failure";
    EXPECT_FALSE(container.exists(routerProvider));

    QPushButton *retry = button(app, QStringLiteral("Tekrar Dene"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return runs.size() == 2; }));
    EXPECT_TRUE(app.isRunningDiagnostics());
    EXPECT_FALSE(app.splash()->config().isFailure()) << "back to the checking form";
    EXPECT_TRUE(app.splash()->isTurning());

    runs.back().complete(StartupDiagnosticsResult::passing());
    ASSERT_TRUE(app.routedApplication());
    EXPECT_EQ(app.routedApplication()->router().current().state.path, AppRoutes::login)
            << "nobody signed in";
    // Passing must not start the checks again: one run at the start and one for the retry make
    // two.
    EXPECT_EQ(runs.size(), 2u);
}

// While the move to Core Next runs inside the checks, the splash shows its stage, detail and
// percentage, and goes back to the plain checking form once the move is over.
TEST(MyApp, TheSplashShowsTheMoveToCoreNextWhileItRuns)
{
    registerEmbeddedFonts();
    Container container;
    Completer<StartupDiagnosticsResult> checks;
    MyApp app(container, checksThenNoUpdate([&](Container &) { return answerLater(checks); }));
    app.show();
    const auto progress = container.read(coreNextMigrationProgressProvider);
    progress->setState(core_next::MigrationProgress {
            core_next::MigrationStage::dataMigrating,
            QStringLiteral("Veriler aktarılıyor"),
            QStringLiteral("Katalog, müşteri hesapları ve satış kayıtları aktarılıyor..."),
            0.62 });
    EXPECT_EQ(app.splash()->headline(), QStringLiteral("Veriler aktarılıyor"));
    EXPECT_EQ(app.splash()->config().subtitle,
              QStringLiteral("Katalog, müşteri hesapları ve satış kayıtları aktarılıyor..."));
    // The fraction 0.62 becomes 62 per cent, with the sign in front as Turkish writes it.
    EXPECT_EQ(app.splash()->percentText(), QStringLiteral("%62"));
    for (const QSize size : { QSize(1366, 768), QSize(800, 600) })
        test::grabToPng(&app, size,
                        QStringLiteral("migration_splash_%1x%2").arg(size.width()).arg(size.height()));

    // An empty optional, not a finished stage, is what marks the move as over.
    progress->setState(std::nullopt);
    EXPECT_EQ(app.splash()->headline(), QStringLiteral("Sistem kontrol ediliyor"));
    EXPECT_EQ(app.splash()->percentText(), QString());
    checks.complete(StartupDiagnosticsResult::passing());
}

// Asks for the repair and stores the answer where the test can poll it. `into` stays empty until
// the user answers, and the shared pointer keeps the target alive for as long as the coroutine
// needs it.
QCoro::Task<> recordAnswer(QPointer<MyApp> app,
                           IntegrityCheckService::RepairProposal proposal,
                           std::shared_ptr<std::optional<bool>> into)
{
    auto asking = MyApp::confirmRepair(app, std::move(proposal));
    *into = co_await asking;
}

TEST(MyApp, ABackupReplacesTheDatabaseOnlyWhenTheUserSaysSo)
{
    registerEmbeddedFonts();
    Container container;
    Completer<StartupDiagnosticsResult> checks;
    // These checks stay pending through all the answers, so the start-up does not move on while
    // the repair is being asked about.
    MyApp app(container, [&](Container &) { return answerLater(checks); });
    app.resize(900, 700);
    app.show();
    IntegrityCheckService::RepairProposal proposal;
    proposal.database = QStringLiteral("/veri/korvane_pos.db");
    proposal.damage = QStringLiteral("database disk image is malformed");
    proposal.backup = QStringLiteral("/yedek/korvane_pos_backup_20261214.db");
    proposal.backupTime = QDateTime(QDate(2026, 12, 14), QTime(18, 30));

    struct Answer
    {
        const char *how;
        std::function<void(HostOverlay &)> give;
        bool replaces;
    };
    const std::vector<Answer> answers {
        { "Vazgeç",
          [](HostOverlay &d) {
              QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("Vazgeç")),
                                Qt::LeftButton);
          },
          false },
        { "Escape closes without an answer",
          [](HostOverlay &d) { QTest::keyClick(&d, Qt::Key_Escape); },
          false },
        { "Yedeği Geri Yükle",
          [](HostOverlay &d) {
              QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("Yedeği Geri Yükle")),
                                Qt::LeftButton);
          },
          true },
    };
    for (const Answer &answer : answers) {
        SCOPED_TRACE(answer.how);
        const auto answered = std::make_shared<std::optional<bool>>();
        // The returned task is dropped and the coroutine runs on by itself, so the result is read
        // through `answered`.
        recordAnswer(&app, proposal, answered);
        const std::optional<bool> &result = *answered;
        HostOverlay *dialog = nullptr;
        // An overlay closed by the previous answer can still be a child while it finishes, so it
        // is passed over; otherwise the next answer could go to the old dialog.
        ASSERT_TRUE(test::waitUntil([&] {
            for (HostOverlay *d : app.findChildren<HostOverlay *>())
                if (!d->isFinishing())
                    dialog = d;
            return dialog != nullptr;
        }));
        if (answer.replaces)
            test::grabToPng(&app, app.size(), QStringLiteral("repair_confirmation"));
        EXPECT_FALSE(result.has_value()) << "the repair waits for the answer";
        answer.give(*dialog);
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, answer.replaces);
    }
    // Failing rather than passing ends the wait without opening the routed pages.
    checks.complete(StartupDiagnosticsResult::failed(
            QStringLiteral("Kritik Durum"), QStringLiteral("ERR-000000"), QString()));
}

// The sign-in service of the fixture installed as the start-up installs it; the test moves the
// router's access by hand.
class MyAppRoutingTest : public test::AuthServiceFixture
{
};

TEST_F(MyAppRoutingTest, SigningInAndOutMovesTheRoutedApplication)
{
    Container container({ AppPages::routePages(),
                          authServiceProvider.overrideWithValue(service),
                          apiClientProvider.overrideWithValue(api),
                          routeAccessProvider.overrideWith([](Ref &) {
                              // A default RouteAccess stands for nobody signed in, which is why
                              // the login page comes first.
                              return std::make_shared<RouteAccessNotifier>(RouteAccess());
                          }) });
    // The result is already there when the coroutine first waits, so the routed application must
    // exist as soon as the constructor returns, with no window shown and no event loop run.
    MyApp app(container, checksThenNoUpdate([](Container &) {
        Completer<StartupDiagnosticsResult> done;
        done.complete(StartupDiagnosticsResult::passing());
        return answerLater(done);
    }));
    ASSERT_TRUE(app.routedApplication());
    RouterView &view = *app.routedApplication();
    EXPECT_TRUE(qobject_cast<LoginPage *>(view.currentPage()));
    EXPECT_TRUE(app.notificationHost()) << "every routed screen sits in the notification host";

    container.read(routeAccessProvider)->setState({ true, UserRole::owner, {} });
    EXPECT_EQ(view.router().current().state.path, AppRoutes::home);
    ASSERT_TRUE(view.shell());
    EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("tab:Ana Sayfa"));
    view.router().push(QStringLiteral("/nowhere"));
    EXPECT_TRUE(qobject_cast<RouteErrorPage *>(view.currentPage())) << "Sayfa bulunamadı";
    EXPECT_EQ(view.count(), 2) << "the shell and the error page over it";
    app.resize(700, 500);
    app.show();
    test::processEvents();
    test::grabToPng(&app, app.size(), QStringLiteral("route_not_found"));
    // Losing the access replaces the whole stack, including the page pushed over the shell, so the
    // count falls from 2 to 1.
    container.read(routeAccessProvider)->setState({});
    EXPECT_EQ(view.router().current().state.path, AppRoutes::login);
    EXPECT_EQ(view.count(), 1) << "the screens of the signed-in stack are gone";
    EXPECT_EQ(view.shell(), nullptr);
}

TEST(MyApp, RealChecksOnAFreshInstallationOpenSignInAndReleaseTheSessionLock)
{
    test::TempDir home;
    // The home folder and the database path are redirected before the app is created, so the real
    // checks start from an empty installation and not from the user's data.
    qputenv("KORVANE_HOME", home.path().toUtf8());
    DatabaseManager::instance().setDatabasesPathOverride(home.filePath(QStringLiteral("db")));
    const QString lock = CrashRecoveryManager::defaultMarkerPath();
    // The release check asks the same unreachable port.
    EnvironmentConfig config = EnvironmentConfig::current();
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/v1");
    const ScopedEnvironmentConfig environment(config);
    {
        // The remote configuration is asked of a loopback port nobody listens on.
        Container container({ AppPages::routePages(),
                              apiClientProvider.overrideWithValue(std::make_shared<ApiClient>(
                                      QStringLiteral("http://127.0.0.1:9/api/v1"))) });
        MyApp app(container);
        // Unlike the injected checks, the real ones finish in their own time, so the test waits
        // with an explicit limit and prints the start-up error if the pages never open.
        ASSERT_TRUE(test::waitUntil([&] { return app.routedApplication() != nullptr; }, 10000))
                << (app.startupError() ? app.startupError()->toStdString() : std::string());
        EXPECT_TRUE(QFileInfo::exists(lock)) << "the crash check took the session lock";
    }
    // The block has ended, so the app and then the container have been destroyed, and the lock
    // file must be gone.
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the root view going releases it";
    // The override and the environment variable belong to the whole process, so they are cleared
    // for the tests that follow.
    DatabaseManager::instance().setDatabasesPathOverride(QString());
    qunsetenv("KORVANE_HOME");
}

} // namespace
} // namespace korvane
