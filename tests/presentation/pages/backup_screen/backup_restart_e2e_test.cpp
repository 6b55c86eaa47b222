#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/prefs/preferences.h"
#include "presentation/app_entry.h"
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/pages/home/home_page.h"
#include "presentation/pages/settings/backup_manage_page.h"
#include "presentation/pages/settings/data_transfer_page.h"
#include "presentation/pages/settings/settings_page.h"
#include "presentation/router_view.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QFileInfo>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The whole program in one window against the loopback cloud with its demo company, signed in
// through the form as the demo owner.
class BackupRestartEndToEndTest : public ::testing::Test
{
protected:
    BackupRestartEndToEndTest()
    {
        registerEmbeddedFonts();
        QDir().mkpath(QDir(test::screenshotDir()).filePath(QStringLiteral("backupscreen")));
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
        const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+)"))
                          .match(m_cloud->readLine());
        m_email = match.captured(1);
        m_password = match.captured(2);
        EnvironmentConfig config = EnvironmentConfig::current();
        config.apiBaseUrl = m_cloud->baseUrl();
        m_environment = std::make_unique<ScopedEnvironmentConfig>(config);
    }
    ~BackupRestartEndToEndTest() override
    {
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

    MyApp *app() const { return qobject_cast<MyApp *>(m_window->centralWidget()); }
    RouterView *routed() const { return app() ? app()->routedApplication() : nullptr; }
    Container &container() const { return *m_entry->container(); }

    template<typename P>
    P *page() const
    {
        return routed() ? qobject_cast<P *>(routed()->currentPage()) : nullptr;
    }

    template<typename W>
    W *shown(const QString &name = {}) const
    {
        for (W *w : m_window->findChildren<W *>(name)) {
            const HostOverlay *o = HostOverlay::containing(w);
            if (w->isVisible() && !(o && o->isFinishing()))
                return w;
        }
        return nullptr;
    }

    void click(QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        test::processEvents();
    }

    SettingsPage *openSettings()
    {
        HomePage *home = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (home = shown<HomePage>()) != nullptr; }, 30000));
        if (!home)
            return nullptr;
        click(home->frame()->settingsButton());
        EXPECT_TRUE(test::waitUntil([&] {
            SettingsPage *p = page<SettingsPage>();
            return p && p->view() == SettingsPage::View::list;
        }, 10000));
        return page<SettingsPage>();
    }

    // Settings → "Yedekleme ve Geri Yükleme" → the data screen's backup row.
    BackupManagePage *openBackups(SettingsPage *settings)
    {
        click(qobject_cast<QAbstractButton *>(settings->row(QStringLiteral("Yedekleme ve Geri Yükleme"))));
        DataTransferPage *data = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (data = page<DataTransferPage>()); }, 10000));
        if (!data)
            return nullptr;
        click(qobject_cast<QAbstractButton *>(data->row(QStringLiteral("Yedekleme ve Geri Yükleme"))));
        BackupManagePage *backups = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (backups = shown<BackupManagePage>()); }, 10000));
        return backups;
    }

    // Whether the settings search for `text` finds the business row.
    bool searchFindsBusiness(SettingsPage *settings, const QString &text)
    {
        settings->searchField()->clear();
        QTest::keyClicks(settings->searchField(), text);
        const bool found = settings->shownGroups().size() == 1
                && settings->shownGroups()[0].rows.size() == 1
                && settings->shownGroups()[0].rows[0].title == QStringLiteral("İşletme Bilgileri");
        settings->searchField()->clear();
        return found;
    }

    // The program started in its window and signed in through the form, once the day's
    // automatic backup of the start (one backup at a time) and the first sync cycle (which
    // brings the company's record down at its own time) have ended.
    void startSignedIn()
    {
        ASSERT_TRUE(m_cloud->isRunning()) << m_cloud->errorString().toStdString();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1366, 768);
        m_entry = std::make_unique<AppEntry>(*m_window);
        m_window->show();
        m_entry->start();
        ASSERT_TRUE(test::waitUntil([&] { return page<LoginPage>() != nullptr; }, 30000));
        click(shown<QPushButton>(QStringLiteral("Giriş Yap")));
        LoginFormPage *form = page<LoginFormPage>();
        ASSERT_TRUE(form);
        QTest::keyClicks(form->userField()->edit(), m_email);
        QTest::keyClicks(form->passwordField()->edit(), m_password);
        click(form->signInButton()->button());
        ASSERT_TRUE(test::waitUntil([&] {
            return container().read(sharedPreferencesProvider)->getString(QStringLiteral("last_backup_date"))
                    .has_value();
        }, 30000));
        ASSERT_TRUE(test::waitUntil([&] {
            const SyncState sync = container().read(syncProvider)->state();
            return sync.lastSyncAt.has_value() && sync.status != SyncStatus::syncing;
        }, 30000));
    }

    bool noticeStarting(const QString &text)
    {
        return test::waitUntil(
                [&] {
                    AppNotificationHost *host = app()->notificationHost();
                    while (host->shown()) {
                        const bool found = host->shown()->text.startsWith(text);
                        host->showNext();
                        if (found)
                            return true;
                    }
                    return false;
                },
                30000);
    }

    test::TempDir m_home;
    std::unique_ptr<test::CloudDoubleProcess> m_cloud
            = std::make_unique<test::CloudDoubleProcess>(QStringList { "--seed-demo" });
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QString m_email;
    QString m_password;
};

// A backup, then a change, then the restore: once "Tamam" is pressed the program is built again
// from the restored file, so the settings screen no longer finds the name written after the
// backup, and the user is still signed in.
TEST_F(BackupRestartEndToEndTest, AfterARestoreTheScreensShowTheRestoredData)
{
    // The name the backup will hold is read once the first sync cycle has brought it down.
    startSignedIn();
    if (HasFatalFailure())
        return;

    SettingsPage *settings = openSettings();
    ASSERT_TRUE(settings);
    const QString before = container().read(settingsRepositoryProvider)->getSettings().businessName;
    BackupManagePage *backups = openBackups(settings);
    ASSERT_TRUE(backups);
    click(backups->newBackupButton());
    ASSERT_TRUE(noticeStarting(QStringLiteral("Yeni yedek başarıyla oluşturuldu: ")));
    ASSERT_TRUE(test::waitUntil([&] { return !backups->isBusy(); }, 30000));
    // The shop's own data is in the legacy copy; the Core Next copy of the same run (there is one
    // once the start-up has moved the shop's records over) sits beside it in the list.
    QString backup;
    for (const BackupFileInfo &file : backups->files()) {
        if (QFileInfo(file.path).fileName().startsWith(QStringLiteral("korvane_pos_backup_"))) {
            backup = file.path;
            break;
        }
    }
    ASSERT_FALSE(backup.isEmpty());
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("backupscreen/e2e_list"));
    click(backups->frame()->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return !shown<BackupManagePage>(); }, 10000));
    // Back from the data screen to the settings.
    click(page<DataTransferPage>()->frame()->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return page<SettingsPage>() == settings; }, 10000));

    const auto repository = container().read(settingsRepositoryProvider);
    repository->updateSettings(
            repository->getSettings().copyWith({ .businessName = QStringLiteral("Kuzey Şarküteri") }));
    container().invalidate(settingsNotifierProvider);
    ASSERT_TRUE(test::waitUntil([&] { return settings->view() == SettingsPage::View::list; }));
    ASSERT_TRUE(searchFindsBusiness(settings, QStringLiteral("kuzey")));

    backups = openBackups(settings);
    ASSERT_TRUE(backups);
    QWidget *row = backups->findChild<QWidget *>(QStringLiteral("backupRow:")
                                                 + BackupManagePage::fileNameOf(backup));
    ASSERT_TRUE(row);
    click(row->findChild<QToolButton *>(QStringLiteral("Geri Yükle")));
    ConfirmDialog *question = nullptr;
    ASSERT_TRUE(test::waitUntil(
            [&] { return (question = shown<ConfirmDialog>(QStringLiteral("restoreQuestion"))); }, 10000));
    click(question->confirmButton());
    ConfirmDialog *done = nullptr;
    ASSERT_TRUE(test::waitUntil(
            [&] { return (done = shown<ConfirmDialog>(QStringLiteral("restoreDone"))); }, 30000));
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("backupscreen/e2e_done"));
    const QPointer<MyApp> old = app();
    click(done->confirmButton());

    // A new root view over a new container, signed in again from the restored file.
    ASSERT_TRUE(test::waitUntil([&] { return !old && app() && shown<HomePage>(); }, 60000));
    EXPECT_FALSE(shown<BackupManagePage>());
    settings = openSettings();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(searchFindsBusiness(settings, QStringLiteral("kuzey")));
    EXPECT_EQ(container().read(settingsRepositoryProvider)->getSettings().businessName, before);
    EXPECT_EQ(settings->searchField()->text(), QString());
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("backupscreen/e2e_after"));
}

// A backup holds the shop's data, not its session: after a real sign-in, neither the access token
// nor the refresh token is anywhere in the files a backup made through the screen leaves.
TEST_F(BackupRestartEndToEndTest, ABackupFileCarriesNoSignInToken)
{
    startSignedIn();
    if (HasFatalFailure())
        return;
    const auto auth = container().read(authServiceProvider);
    const std::optional<QString> access = auth->getJwtToken();
    const std::optional<QString> refresh = auth->getRefreshToken();
    ASSERT_TRUE(access && !access->isEmpty() && refresh && !refresh->isEmpty());

    SettingsPage *settings = openSettings();
    ASSERT_TRUE(settings);
    BackupManagePage *backups = openBackups(settings);
    ASSERT_TRUE(backups);
    click(backups->newBackupButton());
    ASSERT_TRUE(noticeStarting(QStringLiteral("Yeni yedek başarıyla oluşturuldu: ")));
    ASSERT_TRUE(test::waitUntil([&] { return !backups->isBusy(); }, 30000));
    ASSERT_FALSE(backups->files().isEmpty());

    // Every file of the backups folder, read as bytes: the copies of both databases and the
    // manifest, the automatic backup of the start included.
    const QDir folder(QFileInfo(backups->files().first().path).absolutePath());
    int read = 0;
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files)) {
        QFile f(file.absoluteFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray bytes = f.readAll();
        ++read;
        for (const QString &token : { *access, *refresh }) {
            EXPECT_FALSE(bytes.contains(token.toUtf8())) << file.fileName().toStdString();
            // Also as the middle part alone, should a copy keep only the token's claims.
            const QStringList parts = token.split(QLatin1Char('.'));
            if (parts.size() == 3)
                EXPECT_FALSE(bytes.contains(parts[1].toUtf8())) << file.fileName().toStdString();
        }
    }
    EXPECT_GE(read, 2);
}

} // namespace
} // namespace korvane
