/*
 * Checks the admin page on its own: who gets past the lock, how it follows the sync state, how it
 * shortens the device id, and which pages its tiles open. The tests change the signed-in user or
 * the sync state through the fixture, process events so that the page can follow, and then read it
 * by object name. Most steps run as tables of cases against a single open page, so each case also
 * checks the change from the one before.
 */
#include "admin_centre_fixture.h"

#include "config/device_manager.h"
#include "presentation/pages/admin/admin_page.h"
#include "presentation/pages/admin/audit_center_page.h"
#include "presentation/pages/admin/recovery_center_page.h"
#include "presentation/widgets/host_overlay.h"
#include "support/widget_screenshot.h"

#include <QPushButton>
#include <QTest>

namespace korvane {
namespace {

using test::AdminCentreTest;

class AdminPageScreen : public AdminCentreTest
{
protected:
    std::unique_ptr<AdminPage> open()
    {
        auto page = std::make_unique<AdminPage>(*box);
        page->resize(1366, 768);
        page->show();
        test::processEvents();
        return page;
    }
    // Tiles are found by their title, which is also their object name. Null means that the tile is
    // absent or hidden, and the lock test relies on that.
    static QWidget *tile(const AdminPage &page, const char *title)
    {
        return named<QAbstractButton>(page, QString::fromUtf8(title));
    }
    // Searches from the window, since overlays need not be children of the page. One that is
    // already closing is skipped, so a dialog just dismissed is not taken for the new one.
    static HostOverlay *openOverlay(const QWidget &root)
    {
        for (HostOverlay *overlay : root.window()->findChildren<HostOverlay *>())
            if (!overlay->isFinishing())
                return overlay;
        return nullptr;
    }
};

TEST_F(AdminPageScreen, OnlyOwnersAdministratorsAndSystemAdministratorsGetPastTheLock)
{
    struct Case
    {
        const char *who;
        std::optional<AuthUser> user;
        bool allowed;
    };
    // The manager holds both settings permissions and is still refused, which shows that the role
    // decides and not the permission keys.
    const Case cases[] = {
        { "nobody", std::nullopt, false },
        { "manager with every key",
          user("m", "Müdür", UserRole::manager, { "settings:view", "settings:recovery" }),
          false },
        { "cashier", user("c", "Kasa", UserRole::cashier), false },
        { "staff", user("s", "Personel", UserRole::staff), false },
        { "admin", user("a", "Ayşe", UserRole::admin), true },
        { "owner", user("o", "Osman", UserRole::owner), true },
        { "sysadmin", user("y", "Sistem", UserRole::sysadmin), true },
    };
    // Opened once, before anyone signs in, and kept for the whole table. The page has to react to
    // each change of user and cannot rely on being rebuilt.
    auto page = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        signIn(c.user);
        test::processEvents();
        EXPECT_EQ(page->isLocked(), !c.allowed);
        EXPECT_EQ(labelText(*page, QStringLiteral("adminTitle")),
                  c.allowed ? QStringLiteral("Admin Kontrol Merkezi") : QStringLiteral("Admin Paneli"));
        // When access is allowed the label is missing or hidden, and labelText() turns that into
        // an empty string.
        EXPECT_EQ(labelText(*page, QStringLiteral("lockedText")),
                  c.allowed ? QString()
                            : QStringLiteral("Bu alana erişim için yönetici yetkisi gereklidir."));
        EXPECT_EQ(tile(*page, "Denetim Merkezi") != nullptr, c.allowed);
        EXPECT_EQ(page->pulseDot() != nullptr, c.allowed);
    }
    // The table ends with an allowed user, so this sign-in also takes the page from open back to
    // locked before the picture.
    signIn(user("c", "Kasa", UserRole::cashier));
    test::processEvents();
    test::grabToPng(page.get(), QSize(800, 600), QStringLiteral("admin_centre_locked_800"));
}

TEST_F(AdminPageScreen, AFailedSyncRaisesTheAlertTurnsTheTileAndTheDotRedAndClearsWithTheNextSuccess)
{
    signIn(user("o", "Osman", UserRole::owner));
    auto page = open();
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "admin_centre_healthy_1366" },
                                      std::pair { QSize(800, 600), "admin_centre_healthy_800" },
                                      std::pair { QSize(390, 780), "admin_centre_healthy_390" } })
        test::grabToPng(page.get(), size, QString::fromLatin1(name));
    struct Case
    {
        const char *what;
        SyncStatus status;
        std::optional<QString> lastError;
        bool alert;
        QString shownError;
    };
    // A missing error text and an empty one are separate cases that must both show "Bilinmeyen
    // hata". The last row follows three errors, so it also proves that the alert goes away as soon
    // as a new sync starts.
    const Case cases[] = {
        { "healthy", SyncStatus::success, std::nullopt, false, QString() },
        { "error with its text", SyncStatus::error,
          QStringLiteral("HTTP 500: push reddedildi"), true, QStringLiteral("HTTP 500: push reddedildi") },
        { "error without text", SyncStatus::error, std::nullopt, true,
          QStringLiteral("Bilinmeyen hata") },
        { "error with an empty text", SyncStatus::error, QString(), true,
          QStringLiteral("Bilinmeyen hata") },
        { "syncing again counts as healthy", SyncStatus::syncing, std::nullopt, false, QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setSync(c.status, c.lastError);
        test::processEvents();
        EXPECT_EQ(page->isHealthy(), !c.alert);
        EXPECT_EQ(page->alertCard() != nullptr, c.alert);
        EXPECT_EQ(labelText(*page, QStringLiteral("alertText")), c.shownError);
        QWidget *system = tile(*page, "Senkronizasyon & Kurtarma");
        // Fatal, because the property checks below dereference the tile.
        ASSERT_TRUE(system);
        EXPECT_EQ(system->property("subtitle").toString(),
                  c.alert ? QStringLiteral("⚠️ Aktif çakışma — dokunun")
                          : QStringLiteral("Tüm sync oturumları ve incident geçmişi"));
        // A property that was never set also reads as an empty string, so a healthy tile may leave
        // the badge out altogether.
        EXPECT_EQ(system->property("badge").toString(), c.alert ? QStringLiteral("!") : QString());
        EXPECT_EQ(system->property("accent").toString(), c.alert ? "#ef4444" : "#3b82f6");
        ASSERT_TRUE(page->pulseDot());
        EXPECT_EQ(page->pulseDot()->property("dotColor").toString(), c.alert ? "#ef4444" : "#10b981");
        // Takes pictures for the one case that carries its own error text. The later error cases
        // would write to the same file names.
        if (c.alert && !c.lastError.value_or(QString()).isEmpty())
            for (const auto &[size, name] : { std::pair { QSize(1366, 768), "admin_centre_alert_1366" },
                                              std::pair { QSize(800, 600), "admin_centre_alert_800" },
                                              std::pair { QSize(390, 780), "admin_centre_alert_390" } })
                test::grabToPng(page.get(), size, QString::fromLatin1(name));
    }
}

TEST_F(AdminPageScreen, TheDeviceIdIsCutAfterEighteenCharactersAndTheAvatarFallsBackToA)
{
    // The limit is inclusive: 18 characters are shown whole, 19 become the first 18 plus "...",
    // and an empty id gives a message instead.
    const struct
    {
        QString id;
        QString shown;
    } ids[] = {
        { QStringLiteral("123456789012345678"), QStringLiteral("123456789012345678") },
        { QStringLiteral("1234567890123456789"), QStringLiteral("123456789012345678...") },
        { QString(), QStringLiteral("Cihaz kimliği alınamadı") },
    };
    for (const auto &c : ids)
        EXPECT_EQ(AdminPage::deviceIdSubtitle(c.id), c.shown) << c.id;
    // An empty name falls back to "A". Otherwise the first letter is put in upper case, also
    // outside ASCII: "şule" gives "Ş".
    const struct
    {
        QString name;
        QString letter;
    } names[] = {
        { QString(), QStringLiteral("A") },
        { QStringLiteral("şule"), QStringLiteral("Ş") },
        { QStringLiteral("osman"), QStringLiteral("O") },
    };
    for (const auto &c : names)
        EXPECT_EQ(AdminPage::avatarLetter(c.name), c.letter) << c.name;

    // The page shows the stored id and the signed-in user's letter.
    prefs->setString(DeviceManager::deviceIdKey(), QStringLiteral("1234567890123456789"));
    // The id is stored and the nameless owner signed in before the page opens, so its first build
    // must already show the cut id and the fallback letter.
    signIn(user("o", QString(), UserRole::owner));
    auto page = open();
    EXPECT_EQ(labelText(*page, QStringLiteral("avatarLetter")), QStringLiteral("A"));
    QWidget *device = tile(*page, "Cihaz Kimliği");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->property("subtitle").toString(), QStringLiteral("123456789012345678..."));

    // The tile opens the whole id, selectable; "Kapat" closes it.
    QTest::mouseClick(device, Qt::LeftButton);
    HostOverlay *dialog = openOverlay(*page);
    ASSERT_TRUE(dialog);
    const auto *value = dialog->findChild<QLabel *>(QStringLiteral("deviceIdValue"));
    ASSERT_TRUE(value);
    // The dialog reads all 19 characters, so it must not reuse the shortened text from the tile.
    EXPECT_EQ(value->text(), QStringLiteral("1234567890123456789"));
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    test::grabToPng(page.get(), QSize(800, 600), QStringLiteral("admin_centre_device_id_800"));
    dialog->findChild<QPushButton *>(QStringLiteral("Kapat"))->click();
    // Checked without running the event loop: the click itself has to mark the overlay as closing,
    // even if it is removed later.
    EXPECT_TRUE(dialog->isFinishing());
}

TEST_F(AdminPageScreen, TheAlertAndTheTilesOpenTheRecoveryAndAuditCentres)
{
    signIn(user("o", "Osman", UserRole::owner));
    // Set before the page exists, so the alert must come from the state read while building and
    // not just from a later change.
    setSync(SyncStatus::error, QStringLiteral("bağlantı koptu"));
    auto page = open();
    struct Case
    {
        const char *how;
        std::function<void()> tap;
        const char *pageName;
    };
    // Each lambda looks its button up when it runs, so a page that rebuilds its widgets between
    // cases cannot leave a stale pointer. The casts back to QAbstractButton hold because tile()
    // searches for that type.
    const Case cases[] = {
        { "İncele", [&] { named<QPushButton>(*page, QStringLiteral("İncele"))->click(); },
          "RecoveryCenterPage" },
        { "system tile",
          [&] { static_cast<QAbstractButton *>(tile(*page, "Senkronizasyon & Kurtarma"))->click(); },
          "RecoveryCenterPage" },
        { "audit tile",
          [&] { static_cast<QAbstractButton *>(tile(*page, "Denetim Merkezi"))->click(); },
          "AuditCenterPage" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        c.tap();
        HostOverlay *overlay = openOverlay(*page);
        ASSERT_TRUE(overlay);
        // Both page types are looked for in every case, so an overlay that opened the wrong
        // centre, or both, fails.
        const bool recovery = overlay->findChild<RecoveryCenterPage *>() != nullptr;
        const bool audit = overlay->findChild<AuditCenterPage *>() != nullptr;
        EXPECT_EQ(recovery, QLatin1String(c.pageName) == QLatin1String("RecoveryCenterPage"));
        EXPECT_EQ(audit, QLatin1String(c.pageName) == QLatin1String("AuditCenterPage"));
        // Closes the overlay and lets it finish, so the next case starts from the bare page.
        overlay->accept();
        test::processEvents();
    }
}

} // namespace
} // namespace korvane
