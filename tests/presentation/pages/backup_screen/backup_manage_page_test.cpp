#include "core_next/infrastructure/database/core_app_database.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/preferences.h"
#include "platform/shell/recording_file_sharer.h"
#include "presentation/app_fonts.h"
#include "presentation/pages/settings/backup_manage_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/app_restart_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/backup/backup_controller.h"
#include "providers/reports/report_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

AuthUser backupPageUser(UserRole role, QStringList permissions = {})
{
    return AuthUser({ .id = QStringLiteral("u-1"),
                      .name = QStringLiteral("Ayşe Kaya"),
                      .email = QStringLiteral("ayse@example.com"),
                      .username = QStringLiteral("ayse"),
                      .role = role,
                      .permissions = std::move(permissions) });
}

// The backup screen over the program's real legacy database in a home of its own, with the
// real backup service writing into that home's documents folder, a recording share step and a
// restart that is only counted.
class BackupManagePageTest : public ::testing::Test
{
protected:
    BackupManagePageTest()
    {
        registerEmbeddedFonts();
        QDir().mkpath(QDir(test::screenshotDir()).filePath(QStringLiteral("backupscreen")));
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
        backupsFolder = QDir(AppPaths::documents()).filePath(QStringLiteral("KorvaneBackups"));
        // The shop's database exists, as it always does once the program has started.
        DatabaseManager::instance().database().getDatabase();
    }
    ~BackupManagePageTest() override
    {
        m_window.reset();
        test::processEvents();
        m_box.reset();
        DatabaseManager::instance().database().reset();
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    BackupManagePage *open(const std::optional<AuthUser> &user, QSize size = QSize(1366, 768))
    {
        m_window.reset();
        m_box = std::make_unique<Container>(std::vector<ProviderOverride> {
                currentUserProvider.overrideWithValue(
                        std::make_shared<std::optional<AuthUser>>(user)),
                fileSharerProvider.overrideWithValue(sharer),
                appRestartProvider.overrideWithValue(
                        std::make_shared<AppRestart>([this] { ++restarts; })),
        });
        page = new BackupManagePage(*m_box);
        QObject::connect(page, &BackupManagePage::closeRequested, [this] { ++closes; });
        m_window = std::make_unique<AppNotificationHost>(page);
        m_window->resize(size);
        m_window->show();
        test::processEvents();
        return page;
    }

    DbGatewayImpl gateway() { return DbGatewayImpl(DatabaseManager::instance().database()); }

    QString businessName()
    {
        return gateway().rawQuery(QStringLiteral("SELECT business_name FROM settings"))
                .at(0)["business_name"]
                .get<QString>();
    }
    void setBusinessName(const QString &name)
    {
        gateway().rawUpdate(QStringLiteral("UPDATE settings SET business_name = ?"), { name });
    }

    // Takes every notice shown so far; true once one equal to `text` (or starting with it) came.
    bool noticeShown(const QString &text, bool prefix = false)
    {
        QStringList seen;
        return test::waitUntil(
                [&] {
                    while (m_window->shown()) {
                        const QString shown = m_window->shown()->text;
                        m_window->showNext();
                        seen << shown;
                        if (prefix ? shown.startsWith(text) : shown == text)
                            return true;
                    }
                    return false;
                },
                30000)
                || (ADD_FAILURE() << "notices: " << seen.join(QStringLiteral(" | ")).toStdString(),
                    false);
    }

    template<class T>
    T *overlay(const QString &name = {}) const
    {
        for (T *w : m_window->findChildren<T *>(name)) {
            const HostOverlay *o = HostOverlay::containing(w);
            if (w->isVisible() && !(o && o->isFinishing()))
                return w;
        }
        return nullptr;
    }

    // Answers the dialog named `name` with its confirming or cancelling button.
    void answer(const QString &name, bool confirm)
    {
        ConfirmDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = overlay<ConfirmDialog>(name)); }, 30000))
                << name.toStdString();
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(),
                          Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !overlay<ConfirmDialog>(name); }, 10000));
    }

    QAbstractButton *rowButton(const BackupFileInfo &file, const QString &tip) const
    {
        QWidget *row = page->findChild<QWidget *>(QStringLiteral("backupRow:")
                                                  + BackupManagePage::fileNameOf(file.path));
        return row ? row->findChild<QToolButton *>(tip) : nullptr;
    }

    QString backupNow()
    {
        QTest::mouseClick(page->newBackupButton(), Qt::LeftButton);
        EXPECT_TRUE(noticeShown(QStringLiteral("Yeni yedek başarıyla oluşturuldu: "), true));
        EXPECT_TRUE(test::waitUntil([&] { return !page->isBusy(); }, 30000));
        return page->files().isEmpty() ? QString() : page->files().front().path;
    }

    test::TempDir m_home;
    QString backupsFolder;
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    int restarts = 0;
    int closes = 0;
    std::unique_ptr<Container> m_box;
    std::unique_ptr<AppNotificationHost> m_window;
    BackupManagePage *page = nullptr;
};

TEST_F(BackupManagePageTest, OnlyThoseWhoMayManageTheDatabaseSeeTheScreen)
{
    const struct
    {
        const char *who;
        std::optional<AuthUser> user;
        bool allowed;
    } cases[] = {
        { "nobody signed in", std::nullopt, false },
        { "cashier", backupPageUser(UserRole::cashier, { QStringLiteral("settings:view") }), false },
        { "cashier with the key",
          backupPageUser(UserRole::cashier, { QStringLiteral("settings:database") }), true },
        { "admin without the key", backupPageUser(UserRole::admin), true },
        { "owner", backupPageUser(UserRole::owner), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        open(c.user);
        EXPECT_EQ(page->isAllowed(), c.allowed);
        auto *denied = page->findChild<QLabel *>(QStringLiteral("backupDenied"));
        EXPECT_EQ(denied != nullptr, !c.allowed);
        if (denied) {
            EXPECT_EQ(denied->text(), QStringLiteral("Bu sayfaya erişim yetkiniz bulunmuyor."));
        }
        EXPECT_EQ(page->findChildren<QAbstractButton *>().isEmpty(), !c.allowed);
    }
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("backupscreen/denied"));
}

TEST_F(BackupManagePageTest, AnEmptyFolderOffersABackupWhichIsThenListedFirstAndShared)
{
    open(backupPageUser(UserRole::owner));
    ASSERT_TRUE(page->files().isEmpty());
    QPushButton *now = page->findChild<QPushButton *>(QStringLiteral("Şimdi Yedek Al"));
    ASSERT_TRUE(now && now->isVisible());
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("backupNone")));
    for (const QSize size : { QSize(1366, 768), QSize(800, 600), QSize(390, 844) }) {
        m_window->resize(size);
        test::processEvents();
        test::grabToPng(m_window.get(), size,
                        QStringLiteral("backupscreen/empty_%1").arg(size.width()));
    }
    m_window->resize(1366, 768);

    QTest::mouseClick(now, Qt::LeftButton);
    ASSERT_TRUE(noticeShown(QStringLiteral("Yeni yedek başarıyla oluşturuldu: "), true));
    ASSERT_TRUE(test::waitUntil([&] { return !page->isBusy(); }, 30000));
    ASSERT_EQ(page->files().size(), 1);
    const QString first = page->files().front().path;
    EXPECT_TRUE(BackupManagePage::fileNameOf(first).startsWith(QStringLiteral("korvane_pos_backup_")));
    EXPECT_EQ(m_box->read(backupControllerProvider)->state().backupFiles.size(), 1);

    // An older backup (renamed as one of an earlier day) comes after a new one.
    const QString older = QDir(backupsFolder).filePath(QStringLiteral("korvane_pos_backup_20200101_000000.db"));
    ASSERT_TRUE(QFile::rename(first, older));
    {
        QFile stamped(older);
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamped.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                        QFileDevice::FileModificationTime));
    }
    const QString second = backupNow();
    ASSERT_EQ(page->files().size(), 2);
    EXPECT_EQ(page->files().front().path, second);
    EXPECT_EQ(page->files().back().path, older);
    for (const QSize size : { QSize(1366, 768), QSize(800, 600), QSize(390, 844) }) {
        m_window->resize(size);
        test::processEvents();
        test::grabToPng(m_window.get(), size,
                        QStringLiteral("backupscreen/list_%1").arg(size.width()));
    }

    QAbstractButton *share = rowButton(page->files().front(), QStringLiteral("Paylaş"));
    ASSERT_TRUE(share);
    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sharer->shares().size() == 1; }));
    EXPECT_EQ(sharer->shares().front().path, second);
    EXPECT_EQ(sharer->shares().front().text,
              QStringLiteral("Korvane OS veritabanı yedeğidir. Dosya adı: ")
                      + BackupManagePage::fileNameOf(second));
}

TEST_F(BackupManagePageTest, RowsShowTheNameDateAndSizeInKilobytes)
{
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 41));
    const struct
    {
        qint64 bytes;
        const char *subtitle;
    } sizes[] = {
        { 1536, "Tarih: 07.03.2026 09:05 • Boyut: 1.5 KB" },
        { 100, "Tarih: 07.03.2026 09:05 • Boyut: 0.1 KB" },
        { 0, "Tarih: 07.03.2026 09:05 • Boyut: 0.0 KB" },
        { 52428800, "Tarih: 07.03.2026 09:05 • Boyut: 51200.0 KB" },
    };
    for (const auto &s : sizes)
        EXPECT_EQ(BackupManagePage::subtitleOf({ QStringLiteral("/x/a.db"), s.bytes, when }),
                  QString::fromUtf8(s.subtitle));
    EXPECT_EQ(BackupManagePage::fileNameOf(QStringLiteral("C:\\Users\\k\\korvane_pos_backup_1.db")),
              QStringLiteral("korvane_pos_backup_1.db"));
    EXPECT_EQ(BackupManagePage::fileNameOf(QStringLiteral("/home/k/korvane_core_v2_backup_1.db")),
              QStringLiteral("korvane_core_v2_backup_1.db"));
}

TEST_F(BackupManagePageTest, ARestoreAsksPassesTheGuardAndRebuildsTheProgramOnlyOnSuccess)
{
    setBusinessName(QStringLiteral("Yedekteki Market"));
    open(backupPageUser(UserRole::owner));
    const QString backup = backupNow();
    ASSERT_FALSE(backup.isEmpty());
    setBusinessName(QStringLiteral("Sonraki Market"));
    const BackupFileInfo file = page->files().front();

    // "İptal" changes nothing.
    QTest::mouseClick(rowButton(file, QStringLiteral("Geri Yükle")), Qt::LeftButton);
    answer(QStringLiteral("restoreQuestion"), false);
    test::processEvents();
    EXPECT_EQ(businessName(), QStringLiteral("Sonraki Market"));
    EXPECT_FALSE(page->isBusy());

    // An admin lacking the key sees the screen, but the guard refuses the restore itself.
    open(backupPageUser(UserRole::admin));
    QTest::mouseClick(rowButton(file, QStringLiteral("Geri Yükle")), Qt::LeftButton);
    answer(QStringLiteral("restoreQuestion"), true);
    PermissionDeniedDialog *refusal = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (refusal = overlay<PermissionDeniedDialog>()); }));
    EXPECT_TRUE(refusal->message().endsWith(QStringLiteral("(İşlem: Yedek Geri Yükleme Yetkisi)")));
    HostOverlay::containing(refusal)->reject();
    EXPECT_EQ(businessName(), QStringLiteral("Sonraki Market"));

    // A file that is no database is refused with the service's cause; the screen stays usable.
    const QString text = QDir(backupsFolder).filePath(QStringLiteral("korvane_pos_backup_0.db"));
    test::writeFile(text, QByteArray(4096, 'x'));
    open(backupPageUser(UserRole::owner));
    ASSERT_EQ(page->files().size(), 2);
    const BackupFileInfo bogus = page->files().front().path == text ? page->files().front()
                                                                   : page->files().back();
    QTest::mouseClick(rowButton(bogus, QStringLiteral("Geri Yükle")), Qt::LeftButton);
    answer(QStringLiteral("restoreQuestion"), true);
    ASSERT_TRUE(noticeShown(QStringLiteral("Geri yükleme başarısız: Yedek dosyası doğrulanamadı: "),
                            true));
    ASSERT_TRUE(test::waitUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(businessName(), QStringLiteral("Sonraki Market"));
    EXPECT_TRUE(m_box->read(backupControllerProvider)->state().errorMessage.has_value());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(closes, 0);

    // The real one: the success dialog stays until "Tamam", which closes the screen and has the
    // program built again.
    QTest::mouseClick(rowButton(file, QStringLiteral("Geri Yükle")), Qt::LeftButton);
    answer(QStringLiteral("restoreQuestion"), true);
    ConfirmDialog *done = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (done = overlay<ConfirmDialog>(QStringLiteral("restoreDone"))); },
                                30000));
    EXPECT_FALSE(done->cancelButton());
    EXPECT_FALSE(HostOverlay::containing(done)->isDismissible());
    EXPECT_EQ(businessName(), QStringLiteral("Yedekteki Market"));
    EXPECT_FALSE(m_box->read(backupControllerProvider)->state().errorMessage.has_value());
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("backupscreen/restored"));
    EXPECT_EQ(restarts, 0) << "not before the user has read the message";
    answer(QStringLiteral("restoreDone"), true);
    ASSERT_TRUE(test::waitUntil([&] { return restarts == 1; }));
    EXPECT_EQ(closes, 1);
}

// A start after a crash between moving the live files aside and moving the restored copy in
// finds the databases under their ".bak" names only: they are put back before anything opens
// them, and the program starts on the old data.
TEST_F(BackupManagePageTest, AStartAfterARestoreCutShortPutsTheAsideFilesBack)
{
    setBusinessName(QStringLiteral("Eski Market"));
    const QString legacy = DatabaseManager::instance().getLegacyDatabasePath();
    // As after a crash: no connection, the object not marked closed.
    DatabaseManager::instance().database().reset();
    for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFileInfo::exists(legacy + suffix)) {
            ASSERT_TRUE(QFile::rename(legacy + suffix, legacy + suffix + QStringLiteral(".bak")));
        }
    }
    const QString coreNext = core_next::CoreAppDatabase::defaultPath();
    QDir().mkpath(QFileInfo(coreNext).absolutePath());
    test::writeFile(coreNext + QStringLiteral(".bak"), "core next");
    ASSERT_FALSE(QFileInfo::exists(legacy));

    test::awaitTask(AppBootstrap::initPreApp());
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_FALSE(QFileInfo::exists(legacy + QStringLiteral(".bak")));
    EXPECT_TRUE(QFileInfo::exists(coreNext));
    EXPECT_FALSE(QFileInfo::exists(coreNext + QStringLiteral(".bak")));
    EXPECT_EQ(businessName(), QStringLiteral("Eski Market"));

    SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
    DatabaseManager::instance().database().setCutoffLock(nullptr);
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace korvane
