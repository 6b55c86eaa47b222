/*
 * Runs the program's root widget through its start-up check, the periodic release checks and the
 * automatic backups, with no network and no real clock. The fixture passes options whose update
 * query and update dialog wait on completers kept in vectors, so a test decides when each one ends
 * and with what answer. Time moves when a test advances the manual timer source. A test prepares
 * its captures and backup results first and then calls start(), because the first check and the
 * first backup already run in there. TearDown completes whatever is still waiting before the
 * widget goes away.
 */
#include "admin_centre_fixture.h"

#include "domain/services/telemetry_service.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/container/container.h"
#include "presentation/app_fonts.h"
#include "presentation/app_pages.h"
#include "presentation/my_app.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/pages/update/force_update_page.h"
#include "presentation/router_view.h"
#include "providers/backup/backup_providers.h"
#include "support/captured_log.h"
#include "support/telemetry_capture.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <deque>

namespace korvane {
namespace {

using test::CapturedLog;
using test::TelemetryCapture;

QCoro::Task<StartupDiagnosticsResult> rootViewPassing()
{
    co_return StartupDiagnosticsResult::passing();
}

template<typename T>
QCoro::Task<T> rootViewAnswerOf(Completer<T> answer)
{
    // The completer comes in by value, so the coroutine frame keeps its own copy while it waits. A
    // reference into the fixture's vector could dangle as soon as a later check appends another
    // element. The scheme relies on copies sharing one answer: the test completes the copy in the
    // vector and this one wakes up.
    auto waiting = answer.future();
    co_return co_await waiting;
}

UpdateInfo offered(const QString &version, bool forced)
{
    // Only the flags and the version are set here; release notes, download address, digest and
    // signature keep their defaults.
    UpdateInfo info;
    info.hasUpdate = true;
    info.isForceUpdate = forced;
    info.latestVersion = version;
    return info;
}

// Counts the backups asked for; each answer is the next of `failures` (true: fails), or a success.
class CountingBackupService final : public IBackupService
{
public:
    QCoro::Task<QString> backupDatabase() override { co_return QString(); }
    QList<BackupFileInfo> getBackupFiles() override { return {}; }
    QCoro::Task<bool> restoreDatabase(QString) override { co_return false; }
    QCoro::Task<> shareBackup(QString) override { co_return; }
    QCoro::Task<> autoBackupIfNeeded() override
    {
        // Counted before the outcome is decided, so a failed attempt counts as well.
        ++calls;
        // The front is read before it is popped. With failures = { true, false } the first call
        // throws, the second succeeds, and a third finds the queue empty and succeeds too.
        const bool fails = !failures.empty() && failures.front();
        if (!failures.empty())
            failures.pop_front();
        if (fails)
            throw AppError(QStringLiteral("disk dolu"));
        co_return;
    }
    int calls = 0;
    std::deque<bool> failures;
};

// Refuses every automatic backup, as a full disk or a locked folder would.
class UnavailableBackupService final : public IBackupService
{
public:
    static QString refusal() { return QStringLiteral("Otomatik yedekleme henüz kullanılamıyor."); }
    QCoro::Task<> autoBackupIfNeeded() override
    {
        throw StateError(refusal());
        // Not reached, but the keyword makes this function a coroutine. Without it the exception
        // would leave the plain call at once instead of being kept in the task until somebody
        // awaits it.
        co_return;
    }
    QCoro::Task<QString> backupDatabase() override { co_return QString(); }
    QList<BackupFileInfo> getBackupFiles() override { return {}; }
    QCoro::Task<bool> restoreDatabase(QString) override { co_return false; }
    QCoro::Task<> shareBackup(QString) override { co_return; }
};

// The root view with every update answer, every offered dialog and every timer in the test's
// hands: the update checks wait until the test answers them, the dialog stands open until the
// test closes it. Its services are the administrator pages' own (a database, preference store
// and sign-in service of the test), so nothing it warms reaches the machine's.
class RootViewUpdatesTest : public test::AdminCentreTest
{
protected:
    RootViewUpdatesTest() { registerEmbeddedFonts(); }

    void SetUp() override
    {
        extraOverrides.push_back(AppPages::routePages());
        // The lambda reads backupInUse when the provider is built, not when it is registered here,
        // so start() can still choose the service after SetUp has finished.
        extraOverrides.push_back(backupServiceProvider.overrideWith(
                [this](Ref &) -> std::shared_ptr<IBackupService> { return backupInUse; }));
        AdminCentreTest::SetUp();
    }

    void start(std::shared_ptr<IBackupService> backup = nullptr)
    {
        // Has to be set before MyApp is built, because the start-up backup asks the provider for
        // its service. No argument means the counting service.
        backupInUse = backup ? backup : backups;
        MyApp::Options options;
        options.diagnostics = [](Container &) { return rootViewPassing(); };
        options.timers = &rootTimers;
        // Each check appends one completer, so queries.size() is the number of checks begun and
        // queries.back() belongs to the latest.
        options.updateQuery = [this](Container &) {
            queries.emplace_back();
            return rootViewAnswerOf(queries.back());
        };
        // The version is noted when the dialog is asked for, before it is answered, so offers
        // lists dialogs opened, whatever the user then chose.
        options.presentUpdate = [this](QWidget *, UpdateInfo info) {
            offers.push_back(info.latestVersion);
            dialogs.emplace_back();
            return rootViewAnswerOf(dialogs.back());
        };
        options.warmUp = [this](Container &) { ++warmUps; };
        app = std::make_unique<MyApp>(*box, options);
        app->resize(1366, 768);
        app->show();
        test::processEvents();
    }

    void TearDown() override
    {
        // Ends the coroutines still waiting while the widget they report to exists. Answers a test
        // has already given are completed a second time here, so the loops count on a repeated
        // complete() being harmless.
        for (Completer<bool> &dialog : dialogs)
            dialog.complete(false);
        for (Completer<UpdateInfo> &query : queries)
            query.complete(UpdateInfo());
        // The widget was built on the container in box, so it has to go before the base fixture
        // takes its own things down.
        app.reset();
        test::processEvents();
        AdminCentreTest::TearDown();
    }

    // Both halves matter: a mandatory update hides the host although the program had been routed
    // before.
    bool routed() const { return app->routedApplication() && app->notificationHost()->isVisible(); }

    // The root view's own timers, apart from the sync state holder's.
    ManualTimerSource rootTimers;
    std::shared_ptr<CountingBackupService> backups = std::make_shared<CountingBackupService>();
    std::shared_ptr<IBackupService> backupInUse;
    // Declared after rootTimers, whose address it received in the options, so member destruction
    // also removes the widget before the timers.
    std::unique_ptr<MyApp> app;
    std::vector<Completer<UpdateInfo>> queries;
    std::vector<Completer<bool>> dialogs;
    QStringList offers;
    int warmUps = 0;
};

TEST_F(RootViewUpdatesTest, AStartUpAnswerAfterTwelveSecondsIsIgnoredAndTheTickAsksAgain)
{
    CapturedLog log;
    start();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(warmUps, 1);
    EXPECT_TRUE(app->isCheckingVersion());
    EXPECT_EQ(app->splash()->headline(), QStringLiteral("Uygulama hazırlanıyor"));
    EXPECT_FALSE(app->routedApplication());

    rootTimers.advanceMs(MyApp::kStartupUpdateLimitMs - 1);
    EXPECT_TRUE(app->isCheckingVersion()) << "the splash waits up to 12 s";
    rootTimers.advanceMs(1);
    EXPECT_FALSE(app->isCheckingVersion());
    EXPECT_TRUE(routed());
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("Startup version check skipped: ")).size(), 1);

    // The slow answer at 13 s demands an update: nobody listens any more.
    rootTimers.advanceMs(1000);
    // A forced answer would replace the whole screen if it were still heard, so an unchanged
    // screen shows that it was dropped.
    queries[0].complete(offered(QStringLiteral("3.0.0"), true));
    test::processEvents();
    EXPECT_FALSE(app->isForceUpdate());
    EXPECT_TRUE(routed());
    EXPECT_TRUE(offers.isEmpty());

    // 13000 is the time already spent: 11999 + 1 up to the start-up limit and 1000 after it. This
    // step therefore ends at 899999 ms, one short of the 900000 ms period. A changed start-up
    // limit needs a changed number here.
    rootTimers.advanceMs(MyApp::kReleaseCheckPeriodMs - 13000 - 1);
    EXPECT_EQ(queries.size(), 1u);
    rootTimers.advanceMs(1);
    EXPECT_EQ(queries.size(), 2u) << "the 900 s tick asks again";
    EXPECT_EQ(warmUps, 1) << "the warm-up runs once";
}

TEST_F(RootViewUpdatesTest, ResumesStartNoCheckWhileAnotherRunsAndAMandatoryAnswerReplacesTheScreen)
{
    start();
    app->checkForLiveUpdateNow();
    test::processEvents();
    EXPECT_EQ(queries.size(), 1u) << "a resume during the start-up check starts nothing";
    // No event pass follows, so the waiting check has to resume inside complete() for the next
    // line to find the program routed.
    queries[0].complete(UpdateInfo());
    ASSERT_TRUE(routed());

    // Three triggers, one new query: the first call opens the second check, and while that is
    // unanswered neither the repeated call nor the tick adds another.
    app->checkForLiveUpdateNow();
    app->checkForLiveUpdateNow();
    rootTimers.advanceMs(MyApp::kReleaseCheckPeriodMs);
    EXPECT_EQ(queries.size(), 2u) << "one live check at a time, the tick included";

    // A mandatory release without version or notes: the update page with its fallbacks.
    UpdateInfo forced;
    forced.hasUpdate = true;
    forced.isForceUpdate = true;
    queries[1].complete(forced);
    ASSERT_TRUE(app->isForceUpdate());
    ForceUpdatePage *page = app->forceUpdatePage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(app->notificationHost()->isVisible()) << "nothing of the program is reachable";
    const UpdateInfo handed = page->updateInfo();
    EXPECT_EQ(handed.latestVersion, QStringLiteral("1.1.0"));
    EXPECT_EQ(handed.releaseNotes, MyApp::kDefaultForcedNotes);
    EXPECT_TRUE(handed.downloadUrl->endsWith(MyApp::kDefaultDownloadPath)) << *handed.downloadUrl;
    // The fallback address has neither digest nor signature, so the dialog will refuse it.
    EXPECT_FALSE(handed.sha256Hash.has_value());
    EXPECT_FALSE(handed.signature.has_value());
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "root_force_update_1366" },
                                      std::pair { QSize(800, 600), "root_force_update_800" },
                                      std::pair { QSize(390, 780), "root_force_update_390" } })
        test::grabToPng(app.get(), size, QString::fromLatin1(name));

    page->updateButton()->click();
    ASSERT_EQ(offers, QStringList { QStringLiteral("1.1.0") }) << "its button opens the dialog";
    // Three whole periods and an explicit request go by; the count stays at the start-up check
    // plus the live one that brought the mandatory release.
    rootTimers.advanceMs(MyApp::kReleaseCheckPeriodMs * 3);
    app->checkForLiveUpdateNow();
    EXPECT_EQ(queries.size(), 2u) << "no more checks for the rest of the run";
}

TEST_F(RootViewUpdatesTest, AnOptionalReleaseIsOfferedOncePerVersion)
{
    start();
    queries[0].complete(offered(QStringLiteral("2.0.0"), false));
    ASSERT_TRUE(routed());
    // The dialog may open some event passes after the program is routed, hence the wait instead of
    // a direct check.
    ASSERT_TRUE(test::waitUntil([&] { return offers.size() == 1; }));
    EXPECT_TRUE(app->isUpdateDialogOpen());

    struct Step
    {
        const char *why;
        QString version;
        // The whole list expected after the step, not just what the step adds.
        QStringList offersAfter;
    };
    const Step steps[] = {
        { "the same version while its dialog is open", QStringLiteral("2.0.0"), { "2.0.0" } },
        { "the same version after the dialog closed", QStringLiteral("2.0.0"), { "2.0.0" } },
        { "a newer version", QStringLiteral("2.1.0"), { "2.0.0", "2.1.0" } },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        // The step is recognised by the word "closed" in its description, so rewording that text
        // changes what the test does.
        if (QLatin1String(step.why).contains(QLatin1String("closed")) && app->isUpdateDialogOpen()) {
            dialogs.back().complete(false);
            test::processEvents();
            EXPECT_FALSE(app->isUpdateDialogOpen());
        }
        // The previous check has been answered by now, so the tick opens a new one and
        // queries.back() is that one. With an unanswered check the tick would start nothing.
        rootTimers.advanceMs(MyApp::kReleaseCheckPeriodMs);
        queries.back().complete(offered(step.version, false));
        test::processEvents();
        EXPECT_EQ(offers, step.offersAfter);
    }
    EXPECT_FALSE(app->isForceUpdate());
}

TEST_F(RootViewUpdatesTest, TheBackupRunsAtStartAndEveryFourHoursAndAFailureIsReportedAndRetried)
{
    // Both captures and the failure list have to be in place before start(), which runs the first
    // backup.
    TelemetryCapture telemetry(TelemetryService::instance());
    CapturedLog log;
    backups->failures = { true, false };
    start();
    EXPECT_EQ(backups->calls, 1) << "at start, not waiting for the update check";
    ASSERT_EQ(CapturedLog::startingWith(QStringLiteral("Otomatik yedekleme hatası: disk dolu")).size(), 1);
    ASSERT_EQ(telemetry.named(QStringLiteral("error:auto_backup_failure")).size(), 1u);

    rootTimers.advanceMs(MyApp::kAutoBackupPeriodMs - 1);
    EXPECT_EQ(backups->calls, 1);
    // The second call takes the `false` from the list and succeeds. The third, one period later,
    // finds the list empty and succeeds as well, which is why the telemetry count below stays at
    // one.
    rootTimers.advanceMs(1);
    EXPECT_EQ(backups->calls, 2) << "the next tick tries again";
    rootTimers.advanceMs(MyApp::kAutoBackupPeriodMs);
    EXPECT_EQ(backups->calls, 3);
    EXPECT_EQ(telemetry.named(QStringLiteral("error:auto_backup_failure")).size(), 1u);
}

TEST_F(RootViewUpdatesTest, UntilTheBackupServiceExistsItsStandInRefusesAndNothingPretendsABackup)
{
    TelemetryCapture telemetry(TelemetryService::instance());
    CapturedLog log;
    // The expected log line is the same prefix as for a full disk followed by the text of
    // refusal(), so the two literals have to be changed together.
    start(std::make_shared<UnavailableBackupService>());
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("Otomatik yedekleme hatası: Otomatik "
                                                       "yedekleme henüz kullanılamıyor."))
                      .size(),
              1);
    EXPECT_EQ(telemetry.named(QStringLiteral("error:auto_backup_failure")).size(), 1u);
}

} // namespace
} // namespace korvane
