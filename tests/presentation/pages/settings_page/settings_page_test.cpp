#include "presentation/pages/settings_page/settings_page_fixture.h"

#include "presentation/pages/admin/user_management_page.h"
#include "presentation/pages/earchive/gib_settings_dialog.h"
#include "presentation/pages/notifications/sms_settings_sheet.h"
#include "presentation/pages/products/catalog_settings_page.h"
#include "presentation/pages/settings/backup_manage_page.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/korvane_empty_state.h"
#include "presentation/widgets/korvane_switch.h"
#include "support/settled_holder.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The cards as one line each: "CAPTION: row, row", the account and sign-out cards without a
// caption.
QStringList layoutOf(const QList<SettingsMenuGroup> &groups)
{
    QStringList lines;
    for (const SettingsMenuGroup &g : groups) {
        QStringList titles;
        for (const SettingsMenuRow &r : g.rows)
            titles << r.title;
        lines << (g.caption.isEmpty() ? QString() : g.caption + QStringLiteral(": "))
                        + titles.join(QStringLiteral(", "));
    }
    return lines;
}

const QStringList kOwnerRows {
    "Hesabım",
    "İŞLETME & PERSONEL: İşletme Bilgileri, Ürün Kataloğu, Kullanıcı Yönetimi",
    "E-FATURA & RESMİ BELGELER: GİB e-Arşiv Fatura Portalı",
    "CİHAZLAR & BİLDİRİMLER: Aygıt Yöneticisi, Bildirim Ayarları, Satışta Sesli Bildirim",
    "VERİ & YEDEKLEME: Veri Aktarımı, Yedekleme ve Geri Yükleme",
    "UYGULAMA VE DESTEK: Destek Talebi Gönder, Uygulama Hakkında",
    "Oturumu Kapat",
};

class SettingsRowsTest : public SettingsPageTest
{
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        Settings s = store().getSettings();
        s.businessName = QStringLiteral("Çınar Market");
        s.smsProvider = QStringLiteral("NetGSM");
        store().updateSettings(s);
    }

    // Checks that every row of the model is on the page as a shown widget, and that each card
    // separates its rows with one divider fewer than it has rows.
    void expectShownAsListed()
    {
        for (const SettingsMenuGroup &g : page->shownGroups()) {
            for (const SettingsMenuRow &r : g.rows) {
                QWidget *row = page->row(r.title);
                ASSERT_TRUE(row && row->isVisible()) << r.title.toStdString();
                EXPECT_EQ(row->parentWidget()->findChildren<IOSDivider *>().size(),
                          g.rows.size() - 1)
                        << r.title.toStdString();
            }
        }
    }
};

TEST_F(SettingsRowsTest, RowsFollowTheRoleAndThePermissions)
{
    QStringList sysadminRows = kOwnerRows;
    sysadminRows[5] += QStringLiteral(", Geliştirici / Sistem Paneli");
    const struct
    {
        const char *who;
        AuthUser user;
        QStringList rows;
    } cases[] = {
        { "a system administrator sees every row", sysadmin(), sysadminRows },
        { "an owner sees every row but the system panel", owner(), kOwnerRows },
        { "a user without any key",
          nobody(),
          { "Hesabım", "CİHAZLAR & BİLDİRİMLER: Satışta Sesli Bildirim",
            "UYGULAMA VE DESTEK: Destek Talebi Gönder, Uygulama Hakkında", "Oturumu Kapat" } },
        { "settings:printer alone shows the business row and the device manager",
          printerOnly(),
          { "Hesabım", "İŞLETME & PERSONEL: İşletme Bilgileri",
            "CİHAZLAR & BİLDİRİMLER: Aygıt Yöneticisi, Satışta Sesli Bildirim",
            "UYGULAMA VE DESTEK: Destek Talebi Gönder, Uygulama Hakkında", "Oturumu Kapat" } },
        { "a cashier who sells sees the e-Archive row",
          cashier(),
          { "Hesabım", "E-FATURA & RESMİ BELGELER: GİB e-Arşiv Fatura Portalı",
            "CİHAZLAR & BİLDİRİMLER: Satışta Sesli Bildirim",
            "UYGULAMA VE DESTEK: Destek Talebi Gönder, Uygulama Hakkında", "Oturumu Kapat" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        open(c.user);
        ASSERT_EQ(page->view(), SettingsPage::View::list);
        EXPECT_EQ(layoutOf(page->shownGroups()), c.rows);
        expectShownAsListed();
    }
}

TEST_F(SettingsRowsTest, TheSearchMatchesKeywordsByPlainLowerCasing)
{
    const struct
    {
        const char *query;
        QStringList rows;
    } cases[] = {
        { "bildirim", { "CİHAZLAR & BİLDİRİMLER: Bildirim Ayarları, Satışta Sesli Bildirim" } },
        { "SMS", { "CİHAZLAR & BİLDİRİMLER: Bildirim Ayarları" } },
        // A word of a title, not a keyword: nothing but the search bar is left.
        { "aygıt", {} },
        { "katalog",
          { "İŞLETME & PERSONEL: Ürün Kataloğu",
            "VERİ & YEDEKLEME: Veri Aktarımı, Yedekleme ve Geri Yükleme" } },
        { "   ", kOwnerRows },
        { "  çınar ", { "İŞLETME & PERSONEL: İşletme Bilgileri" } },
        { "netg", { "CİHAZLAR & BİLDİRİMLER: Bildirim Ayarları" } },
        { "ayşe", { "Hesabım" } },
        // Plain rules: "I" lowers to "i", so this finds "işletme"; the Turkish rule would not.
        { "IŞLETME", { "İŞLETME & PERSONEL: İşletme Bilgileri" } },
        { "ÇIKIŞ", {} },
        { "logout", { "Oturumu Kapat" } },
    };
    open(owner());
    QLineEdit *field = page->searchField();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // Typed as the platform's input method delivers text (key clicks know only ASCII).
        field->setText(QString::fromUtf8(c.query));
        processEvents();
        EXPECT_EQ(layoutOf(page->shownGroups()), c.rows);
        expectShownAsListed();
        EXPECT_TRUE(field->isVisible());
    }
    test::grabToPng(window.get(), QSize(1366, 768), QStringLiteral("settings_search_1366"));

    // The clear icon shows only while there is a query, and empties it.
    QToolButton *clear = page->clearButton();
    tap(clear);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(page->query(), QString());
    EXPECT_EQ(layoutOf(page->shownGroups()), kOwnerRows);
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(SettingsRowsTest, GuardedRowsOpenOnlyForThoseAllowed)
{
    const struct
    {
        const char *what;
        AuthUser user;
        QString row;
        // The refusal's action, or empty when it opens.
        QString refusedAs;
        // What it opened: a route, or the title of a page over the window.
        QString opened;
    } cases[] = {
        { "the owner opens the business sheet", owner(), "İşletme Bilgileri", {}, "İşletme Bilgileri" },
        { "settings:printer without settings:receipt is refused the business sheet",
          printerOnly(), "İşletme Bilgileri", "İşletme Bilgileri", {} },
        { "settings:printer opens the device manager", printerOnly(), "Aygıt Yöneticisi", {},
          AppRoutes::hardware },
        { "the owner opens user management", owner(), "Kullanıcı Yönetimi", {}, "Kullanıcı Yönetimi" },
        { "the owner opens the catalogue settings", owner(), "Ürün Kataloğu", {}, "Ürün Kataloğu" },
        { "selling is not enough for the tax portal's credentials", cashier(),
          "GİB e-Arşiv Fatura Portalı", "GİB e-Arşiv Fatura Portalı", {} },
        { "the owner reaches the tax portal row", owner(), "GİB e-Arşiv Fatura Portalı", {},
          "GİB e-Arşiv Fatura Portalı" },
        { "the owner reaches the data transfer row", owner(), "Veri Aktarımı", {},
          AppRoutes::dataTransfer },
        { "the owner reaches the backup row", owner(), "Yedekleme ve Geri Yükleme", {},
          AppRoutes::dataTransfer + QStringLiteral("?mode=backup") },
        { "the notification settings row", owner(), "Bildirim Ayarları", {}, "Müşteri Bildirimleri" },
        { "anyone reaches support", nobody(), "Destek Talebi Gönder", {}, AppRoutes::support },
        { "anyone reaches about", nobody(), "Uygulama Hakkında", {}, AppRoutes::about },
        { "the system administrator reaches the panel", sysadmin(), "Geliştirici / Sistem Paneli", {},
          AppRoutes::admin },
        { "anyone reaches the own account", nobody(), "Hesabım", {}, AppRoutes::account },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        router->go(AppRoutes::home);
        router->push(AppRoutes::settings);
        open(c.user);
        tapRow(c.row);
        if (!c.refusedAs.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !refusal().isEmpty(); }));
            EXPECT_TRUE(refusal().contains(QStringLiteral("Bu işlem için gerekli yetkiye sahip "
                                                          "değilsiniz.")));
            EXPECT_TRUE(refusal().endsWith(QStringLiteral("(İşlem: ") + c.refusedAs + u')'));
            EXPECT_FALSE(page->guardPassed());
            EXPECT_EQ(location(), AppRoutes::settings);
        } else if (c.opened.startsWith(u'/')) {
            EXPECT_EQ(location(), c.opened);
        } else if (c.opened == QStringLiteral("GİB e-Arşiv Fatura Portalı")) {
            ASSERT_TRUE(waitUntil([&] { return overlay<GibSettingsDialog>() != nullptr; }));
            EXPECT_TRUE(refusal().isEmpty());
        } else {
            FullScreenSettingsPage *frame = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                frame = overlay<FullScreenSettingsPage>();
                return frame != nullptr;
            }));
            EXPECT_EQ(frame->findChild<QLabel *>()->text(), c.opened);
            EXPECT_TRUE(refusal().isEmpty());
            EXPECT_EQ(location(), AppRoutes::settings);
        }
        if (c.opened == QStringLiteral("Kullanıcı Yönetimi")) {
            EXPECT_TRUE(overlay<UserManagementPage>());
        }
        if (c.opened == QStringLiteral("Ürün Kataloğu")) {
            EXPECT_TRUE(overlay<CatalogSettingsPage>());
        }
        if (c.opened == QStringLiteral("Müşteri Bildirimleri")) {
            EXPECT_TRUE(overlay<SmsSettingsSheet>());
        }
        closeOverlays();
    }
}

// Once a guarded row has passed, the page decides by itself: a row the user may not open is
// still refused, and one they may opens at once.
TEST_F(SettingsRowsTest, AfterTheFirstPassTheSameRuleStillRefuses)
{
    open(user("fis", "Fiş Sorumlusu", UserRole::manager, { "settings:receipt", "settings:database" }));
    tapRow(QStringLiteral("İşletme Bilgileri"));
    ASSERT_TRUE(waitUntil([&] { return overlay<BusinessInfoSheet>() != nullptr; }));
    EXPECT_TRUE(page->guardPassed());
    closeOverlays();

    // The key taken away while the page is open.
    signIn(user("fis", "Fiş Sorumlusu", UserRole::manager, { "settings:receipt" }));
    processEvents();
    ASSERT_EQ(page->row(QStringLiteral("Veri Aktarımı")), nullptr);
    page->runGuardedAction(Permission::settingsDatabase, [] { FAIL() << "ran"; },
                           QStringLiteral("Veri Aktarımı"));
    ASSERT_TRUE(waitUntil([&] { return !refusal().isEmpty(); }));
    EXPECT_TRUE(refusal().endsWith(QStringLiteral("(İşlem: Veri Aktarımı)")));
    closeOverlays();
    tapRow(QStringLiteral("İşletme Bilgileri"));
    EXPECT_TRUE(waitUntil([&] { return overlay<BusinessInfoSheet>() != nullptr; }));
}

// The first opening waits for the province list; a page closed meanwhile opens nothing.
TEST_F(SettingsRowsTest, APageClosedWhileTheSheetWaitsOpensNothing)
{
    citiesReady = false;
    open(owner());
    tapRow(QStringLiteral("İşletme Bilgileri"));
    EXPECT_EQ(cityLoads, 1);
    EXPECT_EQ(overlay<BusinessInfoSheet>(), nullptr) << "it waits for the province list";
    router->pop();
    delete page;
    page = nullptr;
    releaseCities();
    processEvents();
    EXPECT_TRUE(window->findChildren<BusinessInfoSheet *>().isEmpty());
    EXPECT_TRUE(window->findChildren<HostOverlay *>().isEmpty());
}

TEST_F(SettingsRowsTest, SigningOutAsksFirst)
{
    const struct
    {
        const char *answer;
        bool signedOut;
    } cases[] = { { "Çıkış Yap", true }, { "Vazgeç", false }, { "beside", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        router->go(AppRoutes::home);
        router->push(AppRoutes::settings);
        open(owner());
        const auto authState = box->read(authNotifierProvider);
        ASSERT_TRUE(test::waitUntilSettled(*authState));
        authState->setState(AppState<AuthUser>::success(owner()));
        tapRow(QStringLiteral("Oturumu Kapat"));
        ConfirmDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = overlay<ConfirmDialog>(QStringLiteral("logoutDialog"));
            return dialog != nullptr;
        }));
        EXPECT_TRUE(dialog->content()->findChild<QLabel *>() != nullptr);
        if (QString::fromUtf8(c.answer) == QStringLiteral("Çıkış Yap"))
            tap(dialog->confirmButton());
        else if (QString::fromUtf8(c.answer) == QStringLiteral("Vazgeç"))
            tap(dialog->cancelButton());
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(waitUntil([&] { return !overlay<ConfirmDialog>(); }, 5000));
        if (c.signedOut) {
            ASSERT_TRUE(waitUntil([&] { return location() == AppRoutes::login; }, 10000));
            EXPECT_EQ(box->read(authNotifierProvider)->state().valueOrNull(), nullptr);
        } else {
            processEvents();
            EXPECT_EQ(location(), AppRoutes::settings);
            EXPECT_TRUE(box->read(authNotifierProvider)->state().valueOrNull());
            EXPECT_TRUE(page->isVisible());
        }
    }
}

TEST_F(SettingsRowsTest, TheSoundSwitchStoresOnlyItsValue)
{
    open(owner());
    ASSERT_FALSE(store().getSettings().soundNotificationEnabled);
    auto *toggle = page->row(QStringLiteral("Satışta Sesli Bildirim"))->findChild<KorvaneSwitch *>();
    ASSERT_TRUE(toggle);
    tap(toggle);
    ASSERT_TRUE(waitUntil([&] { return store().getSettings().soundNotificationEnabled; }));
    ASSERT_TRUE(waitUntil([&] { return page->view() == SettingsPage::View::list; }));
    EXPECT_TRUE(page->row(QStringLiteral("Satışta Sesli Bildirim"))
                        ->findChild<KorvaneSwitch *>()
                        ->isChecked());
    EXPECT_EQ(store().getSettings().businessName, QStringLiteral("Çınar Market"));
    EXPECT_TRUE(takeNotices().isEmpty()) << "the page says nothing of its own";
}

// The notification row opens the customer notification sheet over the stored record; its save
// lands in the settings and leaves the rest of the record as it was.
TEST_F(SettingsRowsTest, TheNotificationRowOpensTheSheetWhoseSaveIsStored)
{
    open(owner());
    tapRow(QStringLiteral("Bildirim Ayarları"));
    SmsSettingsSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = overlay<SmsSettingsSheet>()) != nullptr; }));
    EXPECT_FALSE(sheet->smsSwitch()->isChecked());
    sheet->smsSwitch()->click();
    sheet->limitField()->setText(QStringLiteral("250"));
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !overlay<SmsSettingsSheet>(); }, 5000));
    const Settings stored = store().getSettings();
    EXPECT_TRUE(stored.smsEnabled);
    EXPECT_EQ(stored.smsMonthlyLimit, 250);
    EXPECT_EQ(stored.smsProvider, QStringLiteral("sim"));
    EXPECT_EQ(stored.businessName, QStringLiteral("Çınar Market"));
}

TEST_F(SettingsRowsTest, SignedOutAndFailedStates)
{
    open(std::nullopt);
    EXPECT_EQ(page->view(), SettingsPage::View::signedOut);
    test::grabToPng(window.get(), QSize(800, 600), QStringLiteral("settings_signed_out_800"));
    QPushButton *signIn = window->findChild<QPushButton *>(QStringLiteral("Giriş Yap"));
    tap(signIn);
    EXPECT_EQ(location(), AppRoutes::login);

    gateway.rawUpdate(QStringLiteral("DROP TABLE settings"));
    router->go(AppRoutes::home);
    router->push(AppRoutes::settings);
    open(owner());
    ASSERT_EQ(page->view(), SettingsPage::View::error);
    const auto *text = window->findChild<QLabel *>(QStringLiteral("settingsError"));
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Ayarlar yüklenemedi: "))) << text->text().toStdString();
    EXPECT_FALSE(page->searchField()->isVisible());
}

TEST_F(SettingsRowsTest, Screenshots)
{
    for (const auto &[who, name] : { std::pair { owner(), "owner" }, std::pair { cashier(), "cashier" } }) {
        for (const QSize size : { QSize(1366, 768), QSize(800, 600), QSize(390, 844) }) {
            open(who, size);
            test::grabToPng(window.get(), size,
                            QStringLiteral("settings_%1_%2").arg(QLatin1String(name)).arg(size.width()));
        }
    }
}

} // namespace
} // namespace korvane::test
