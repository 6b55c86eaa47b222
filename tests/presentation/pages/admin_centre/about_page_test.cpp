/*
 * Clicks through the about page against a loopback cloud process and checks the update check, the
 * version line and the diagnostic report. The fixture replaces the release and rollback services
 * with ones built on its own files, shell and exit recorder, then hands the container to the page.
 * A test changes the config or scripts the cloud first, calls open(), taps a card and waits for
 * isChecking() or isSending() to turn false before it reads the status line or the notice. Two
 * cloud commands give control over timing: "script" with "hold" parks an answer and "release" lets
 * it go.
 */
#include "admin_centre_fixture.h"

#include "infrastructure/update/version_checker.h"
#include "platform/crash/crash_reporter.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/shell/recording_system_shell.h"
#include "presentation/pages/about/about_page.h"
#include "presentation/pages/update/update_dialog.h"
#include "providers/app/update_providers.h"
#include "support/await_task.h"
#include "support/release_signing.h"
#include "support/update_stand_ins.h"
#include "support/widget_screenshot.h"

#include <QCryptographicHash>
#include <QTest>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The about page over the loopback cloud: its releases, and its crash-report intake when the
// test points the reporter at it.
class AboutPageTest : public test::AdminCentreTest
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp() and GoogleTest skips the test body, but TearDown()
        // still runs, so it has to cope with a null page.
        ASSERT_TRUE(cloud.process.isRunning());
        // The factory captures this and reads config when it runs, not when it is registered, so a
        // test can still change config before open(). Both overrides are queued before the base
        // SetUp(), after which the container is in use.
        extraOverrides.push_back(releaseManagerServiceProvider.overrideWith([this](Ref &) {
            return std::make_shared<ReleaseManagerService>(
                    test::releaseServiceOptions(config, files, shell, exit));
        }));
        extraOverrides.push_back(rollbackManagerProvider.overrideWith([this](Ref &) {
            RollbackManager::Options options;
            options.backupFolder = files.backupFolder();
            options.runningExecutable = files.runningExecutable();
            options.shell = shell;
            options.exit = exit;
            return std::make_shared<RollbackManager>(std::move(options));
        }));
        AdminCentreTest::SetUp();
        signIn(user("o", "Osman", UserRole::owner));
    }
    void TearDown() override
    {
        // A dialog left open goes with its overlay before the container.
        for (HostOverlay *overlay : host.findChildren<HostOverlay *>())
            if (!overlay->isFinishing())
                overlay->reject();
        // Lets whatever the rejected overlays queued run while the page and the container still
        // exist.
        test::processEvents();
        // The page was built on a reference to the container, so it goes before the base class
        // tears that down.
        page.reset();
        // The reporter is process-wide. Left in place, it would still be set for the next test,
        // including the case that expects no crash-report address.
        CrashReporter::setInstance(nullptr);
        AdminCentreTest::TearDown();
    }

    // Shows the page inside host and returns it once pending events have run. Call it once per
    // test, because a widget holds a single layout and Qt refuses a second one.
    AboutPage &open()
    {
        // The page has two owners, this pointer and its parent host. That works because deleting a
        // child first removes it from its parent, so host never deletes it again.
        page = std::make_unique<AboutPage>(*box, &host);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page.get());
        host.resize(1366, 768);
        host.show();
        test::processEvents();
        return *page;
    }
    void tap(QAbstractButton *card) { QTest::mouseClick(card, Qt::LeftButton); }
    void reportTo(const QString &dsn)
    {
        CrashReporter::setInstance(CrashReporter::create({ .dsn = dsn, .version = "1.0.0" }));
    }
    // Builds a DSN that points at the cloud. With an authority of host:5000 it ends in
    // "@host:5000/crash-reports/7"; the last path segment is the project id, so events arrive at
    // /crash-reports/api/7/store/, the path the tests script and count.
    QString crashDsn() const
    {
        return QStringLiteral("http://publickey@") + QUrl(cloud.process.origin()).authority()
                + QStringLiteral("/crash-reports/7");
    }
    Json crashReports() { return cloud.call("crash-reports")["reports"]; }

    // Declared before config, whose initialiser reads it. Members are built in declaration order,
    // so moving it below config would read an unbuilt object.
    test::ReleaseCloud cloud;
    test::UpdateStandIns files;
    EnvironmentConfig config = test::releaseTestConfig(cloud);
    std::shared_ptr<RecordingSystemShell> shell = std::make_shared<RecordingSystemShell>();
    std::shared_ptr<RecordingAppExit> exit = std::make_shared<RecordingAppExit>();
    std::unique_ptr<AboutPage> page;
};

TEST_F(AboutPageTest, OfflineTheCheckSaysUpToDate)
{
    // Set before open() so that the service is built with an address where no server is expected.
    // The failed request must then end in the same text as a check that finds nothing new.
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/v1");
    AboutPage &about = open();
    tap(about.updateCard());
    // Read without running the event loop, so the busy flag has to be set within the click itself.
    EXPECT_TRUE(about.isChecking());
    test::waitForState([&] { return !about.isChecking(); });
    EXPECT_EQ(about.statusMessage(), QStringLiteral("Uygulamanız güncel."));
    EXPECT_TRUE(notice().isEmpty()) << "the check never notifies";
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "about_up_to_date_1366" },
                                      std::pair { QSize(800, 600), "about_up_to_date_800" },
                                      std::pair { QSize(390, 780), "about_up_to_date_390" } })
        test::grabToPng(&host, size, QString::fromLatin1(name));
}

TEST_F(AboutPageTest, ASecondTapWhileCheckingDoesNothingAndANewCheckClearsTheOldStatus)
{
    AboutPage &about = open();
    tap(about.updateCard());
    test::waitForState([&] { return !about.isChecking(); });
    ASSERT_EQ(about.statusMessage(), QStringLiteral("Uygulamanız güncel."));

    // Holding the answer keeps the second check busy for as long as the test needs, so the taps
    // below cannot race with its end.
    cloud.call("script", Json { { "path", "/api/v1/releases/check" }, { "hold", true } });
    tap(about.updateCard());
    EXPECT_TRUE(about.isChecking());
    EXPECT_EQ(about.statusMessage(), std::nullopt) << "cleared as the new check starts";
    // Two requests are the finished first check plus the held one. Waiting for the second to
    // arrive proves it is really under way before the extra taps.
    test::waitForState([&] { return cloud.received("/api/v1/releases/check").size() == 2; });
    test::grabToPng(&host, QSize(800, 600), QStringLiteral("about_checking_800"));
    // The guard is tried by both routes, the card and the direct call, since either could start a
    // check.
    tap(about.updateCard());
    about.checkForUpdate();
    test::processEvents();
    cloud.call("release");
    test::waitForState([&] { return !about.isChecking(); });
    EXPECT_EQ(cloud.received("/api/v1/releases/check").size(), 2u) << "the busy taps asked nothing";
    EXPECT_EQ(about.statusMessage(), QStringLiteral("Uygulamanız güncel."));
}

TEST_F(AboutPageTest, TheSignedReleaseTheCloudOffersOpensTheUpdateDialog)
{
    const QByteArray bytes = files.installer(0, 4096);
    // The hash and the signature are computed from the same bytes that are published, so the
    // offered release is consistent with its own metadata.
    cloud.publish(QStringLiteral("9.0.0"),
                  bytes,
                  Json { { "sha256_hash",
                           QString::fromLatin1(
                                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) },
                         { "signature", test::ReleaseSigningKey::second().signInstaller(bytes) } });
    AboutPage &about = open();
    tap(about.updateCard());
    test::waitForState([&] { return host.findChild<UpdateDialog *>() != nullptr; });
    UpdateDialog *dialog = host.findChild<UpdateDialog *>();
    EXPECT_EQ(dialog->state(), UpdateDialog::State::offer);
    EXPECT_TRUE(about.isChecking()) << "busy until the dialog closes";
    const Json asked = cloud.received("/api/v1/releases/check");
    ASSERT_EQ(asked.size(), 1u);
    test::grabToPng(&host, QSize(1366, 768), QStringLiteral("about_update_offered_1366"));
    // Closing the offer is what ends the check. No status text follows, because an update was
    // found and "up to date" would be untrue.
    HostOverlay::containing(dialog)->reject();
    test::waitForState([&] { return !about.isChecking(); });
    EXPECT_EQ(about.statusMessage(), std::nullopt);
}

TEST_F(AboutPageTest, TheVersionLineCarriesTheBuildNumberOnlyWhenThereIsOne)
{
    // A build of 27 gives "1.4.0+27", while 0 stands for no build number and leaves the bare
    // "1.4.0".
    const struct
    {
        const char *version;
        int build;
        const char *text;
    } cases[] = { { "1.4.0", 27, "1.4.0+27" }, { "1.4.0", 0, "1.4.0" } };
    for (const auto &c : cases)
        EXPECT_EQ(VersionChecker::versionText(QLatin1String(c.version), c.build), QLatin1String(c.text));
    AboutPage &about = open();
    const QString version = test::awaitTask(VersionChecker::getAppVersion());
    // The page loads the version on its own, so the test's finished task does not mean the page
    // has it yet; hence the wait.
    test::waitForState([&] { return about.versionLine() == QStringLiteral("Sürüm ") + version; });
    EXPECT_EQ(test::AdminCentreTest::labelText(about, QStringLiteral("versionLine")),
              QStringLiteral("Sürüm ") + version);
}

TEST_F(AboutPageTest, TheReportIsConfirmedOnlyOnceTheServiceTookIt)
{
    // An empty status leaves the cloud's answer unscripted. The stored value is the running total
    // in the cloud after the case, not the number added by it.
    struct Case
    {
        const char *what;
        bool configured;
        std::optional<int> status;
        QString notice;
        int stored;
    };
    // The order matters, since a reporter set by one case stays for the next: the unconfigured
    // case must come first. The last case scripts nothing and still expects success, so the 500
    // before it must serve one request and no more.
    const Case cases[] = {
        { "no crash-report address", false, std::nullopt,
          QStringLiteral("Rapor iletilemedi: Hata raporlama adresi tanımlı değil."), 0 },
        { "the service refuses", true, 500,
          QStringLiteral("Rapor iletilemedi: Rapor sunucusu isteği kabul etmedi (HTTP 500)."), 0 },
        { "the service takes it", true, std::nullopt,
          QStringLiteral("Teşhis raporu ve hata kayıtları teknik ekibe başarıyla iletildi."), 1 },
    };
    AboutPage &about = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.configured)
            reportTo(crashDsn());
        if (c.status)
            cloud.call("script", Json { { "path", "/crash-reports/api/7/store/" },
                                        { "status", *c.status } });
        tap(about.reportCard());
        test::waitForState([&] { return !about.isSending(); });
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(int(crashReports().size()), c.stored);
        // Moves past the notice just checked, so that the next case reads its own.
        notifications->showNext();
    }
    const Json event = crashReports().back()["event"];
    EXPECT_EQ(event["message"]["formatted"], "Kullanıcı Manuel Sistem Teşhis Raporu Gönderdi");
    EXPECT_EQ(event["level"], "info");
    EXPECT_EQ(event["tags"]["report_type"], "manual_user_feedback");
}

TEST_F(AboutPageTest, ASecondTapWhileSendingDoesNothing)
{
    reportTo(crashDsn());
    AboutPage &about = open();
    cloud.call("script", Json { { "path", "/crash-reports/api/7/store/" }, { "hold", true } });
    tap(about.reportCard());
    // Once the request has reached the cloud and is held there, the sending state is stable and
    // can be checked and pictured.
    test::waitForState([&] { return cloud.received("/crash-reports/api/7/store/").size() == 1; });
    EXPECT_TRUE(about.isSending());
    EXPECT_TRUE(notice().isEmpty()) << "no notice before the service answers";
    test::grabToPng(&host, QSize(390, 780), QStringLiteral("about_sending_390"));
    tap(about.reportCard());
    about.sendDiagnosticReport();
    cloud.call("release");
    test::waitForState([&] { return !about.isSending(); });
    // The stored count shows that the held report was accepted, and the request count below shows
    // that the extra tap and call sent nothing.
    EXPECT_EQ(crashReports().size(), 1u);
    EXPECT_EQ(cloud.received("/crash-reports/api/7/store/").size(), 1u);
}

} // namespace
} // namespace korvane
