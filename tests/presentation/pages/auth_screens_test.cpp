/*
 * Covers who may do what and what the sign-in screens show: the access guard and its denial
 * dialog, the tabs a role gets, the navigation bar's drawing and focus, and the way from a forced
 * sign-out or a lost password back in. The first tests need just a container with a fixed user, a
 * bare widget or a static rule function. The later ones use the auth fixture's service, database
 * and cloud, and poll with waitUntil, since those answers arrive through the event loop. Results
 * are read from visible labels and grabbed pixels as well as from the widgets' own state.
 */
#include "config/theme/app_colors.h"
#include "domain/models/auth_user.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "infrastructure/services/auth_test_fixture.h"
#include "platform/container/container.h"
#include "presentation/app_fonts.h"
#include "presentation/app_pages.h"
#include "presentation/pages/auth/access_guard.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/forgot_password_page.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/pages/shell/app_shell.h"
#include "presentation/router_view.h"
#include "presentation/widgets/cutoff_maintenance_banner.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_motion.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

namespace korvane {
namespace {

// The permissions are the raw keys, such as "reports:view". An empty list leaves the role as the
// one thing that can grant access.
AuthUser userOf(UserRole role, QStringList permissions)
{
    AuthUser::Fields f;
    f.id = QStringLiteral("u-1");
    f.name = QStringLiteral("Mehmet Kaya");
    f.role = role;
    f.permissions = std::move(permissions);
    return AuthUser(std::move(f));
}

std::unique_ptr<Container> containerFor(std::optional<AuthUser> user)
{
    // The provider's value is a shared pointer to an optional. Signed out is therefore a valid
    // pointer to an empty optional, not a null pointer.
    return std::make_unique<Container>(std::vector {
            AppPages::routePages(),
            currentUserProvider.overrideWithValue(
                    std::make_shared<std::optional<AuthUser>>(std::move(user))) });
}

QStringList labelTexts(QWidget &root)
{
    QStringList texts;
    // The search goes through all descendants. isVisible() also needs every ancestor shown, so
    // labels on a hidden page or in an unshown dialog are left out.
    for (QLabel *label : root.findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

struct GuardCase
{
    const char *name;
    std::optional<AuthUser> user;
    Permission permission;
    // Empty means no limit by role; a list has to contain the user's role in addition to the
    // permission being held.
    std::optional<std::vector<UserRole>> allowedRoles;
    bool runs;
};

TEST(AccessGuardTest, RunsTheActionOrShowsTheDenialDialogNamingIt)
{
    registerEmbeddedFonts();
    // Each row isolates one rule. The owner passes with an empty key list, so the role is enough
    // there. The admin row holds exactly the key asked for and still fails, because the role list
    // names owner and sysadmin only: a key does not outweigh that list.
    const std::vector<GuardCase> cases {
        { "an owner with no keys passes",
          userOf(UserRole::owner, {}),
          Permission::reportsView,
          std::nullopt,
          true },
        { "a manager holding the key passes",
          userOf(UserRole::manager, { QStringLiteral("reports:view") }),
          Permission::reportsView,
          std::nullopt,
          true },
        { "a cashier without it is refused",
          userOf(UserRole::cashier, {}),
          Permission::reportsView,
          std::nullopt,
          false },
        { "an admin holding the key is refused by an owner-only guard",
          userOf(UserRole::admin, { QStringLiteral("settings:recovery") }),
          Permission::settingsRecovery,
          std::vector { UserRole::owner, UserRole::sysadmin },
          false },
        { "nobody signed in is refused",
          std::nullopt,
          Permission::reportsView,
          std::nullopt,
          false },
    };
    for (const GuardCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new container and screen for each case, so a dialog left by an earlier refusal cannot
        // be found by mistake.
        auto box = containerFor(c.user);
        QWidget screen;
        screen.resize(900, 640);
        screen.show();
        int runs = 0;
        QString ranFor;
        AccessGuard::requirePermissionAccess(
                &screen,
                *box,
                [&](const QString &id, const QString &) {
                    ++runs;
                    ranFor = id;
                },
                c.permission,
                QStringLiteral("Raporlar Yetkisi"),
                c.allowedRoles);
        test::processEvents();
        EXPECT_EQ(runs, c.runs ? 1 : 0);
        // The dialog is looked for below the screen because the overlay is a child of the widget
        // given to the guard, not a window of its own.
        auto *dialog = screen.findChild<HostOverlay *>();
        EXPECT_EQ(dialog != nullptr, !c.runs);
        if (!dialog)
            continue;
        EXPECT_TRUE(labelTexts(*dialog).contains(QStringLiteral("Yetki Hatası")));
        EXPECT_TRUE(labelTexts(*dialog).contains(
                QStringLiteral("Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: Raporlar "
                               "Yetkisi)")));
        if (std::string(c.name) == "a cashier without it is refused")
            test::grabToPng(&screen, screen.size(), QStringLiteral("permission_denied"));
        QPushButton *close = dialog->findChild<QPushButton *>(QStringLiteral("Kapat"));
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // Asks whether it is finishing, not whether it is gone: the overlay object still exists
        // right after the click.
        EXPECT_TRUE(dialog->isFinishing());
        EXPECT_EQ(runs, 0) << "closing runs nothing";
    }

    // The admin guard looks at the role only.
    auto manager = containerFor(userOf(UserRole::manager, { QStringLiteral("settings:view") }));
    auto admin = containerFor(userOf(UserRole::admin, {}));
    QWidget screen;
    screen.show();
    int runs = 0;
    AccessGuard::requireAdminAccess(
            &screen,
            *manager,
            [&](const QString &, const QString &) { ++runs; },
            QStringLiteral("Yönetim"));
    AccessGuard::requireAdminAccess(
            &screen,
            *admin,
            [&](const QString &, const QString &) { ++runs; },
            QStringLiteral("Yönetim"));
    EXPECT_EQ(runs, 1);
}

TEST(AppShellTest, ACashierSeesOnlyItsTabsAndTheirPositionsOpenTheirBranches)
{
    const AuthUser cashier = userOf(
            UserRole::cashier, { QStringLiteral("sales:view"), QStringLiteral("customers:view") });
    QStringList labels;
    QList<int> branches;
    // A tab's place in the bar is not its branch number. The cashier has no tab for branch 2, so
    // "Müşteriler" stands at position 2 but carries branch 3; opening branches by position would
    // lead to the wrong page.
    for (const NavItem &item : AppShell::itemsFor(&cashier)) {
        labels << item.label;
        branches << item.branchIndex;
    }
    EXPECT_EQ(labels, QStringList({ "Ana Sayfa", "Satış", "Müşteriler" }));
    EXPECT_EQ(branches, QList<int>({ 0, 1, 3 })) << "position 2 opens the customers branch";
    EXPECT_TRUE(AppShell::itemsFor(nullptr).isEmpty());

    PosNavBar bar;
    bar.resize(390, PosNavBar::kHeight);
    // An index of -1 stands for a current branch that has no tab for this user.
    bar.setItems(AppShell::itemsFor(&cashier), -1);
    bar.show();
    test::processEvents();
    EXPECT_TRUE(bar.buttons().at(0)->isCompact()) << "below 400 the labels are compact";
    for (auto *button : bar.buttons())
        EXPECT_FALSE(button->isSelected()) << "a hidden branch highlights nothing";
    // The row of tabs does not stretch with the window: a bar 1200 wide gets a row of 760, one 959
    // wide a row of 560.
    bar.resize(1200, PosNavBar::kHeight);
    EXPECT_EQ(bar.rowWidth(), 760);
    bar.resize(959, PosNavBar::kHeight);
    EXPECT_EQ(bar.rowWidth(), 560);
}

// The kit's transitions at their real length, for a test that looks at one midway.
struct TransitionsOn
{
    TransitionsOn() { KitMotion::setTransitionsEnabled(true); }
    // Runs even when a failed ASSERT leaves the test early, so the setting does not leak into
    // later tests. It sets transitions to off and does not restore an earlier value.
    ~TransitionsOn() { KitMotion::setTransitionsEnabled(false); }
};

class NavBarTest : public ::testing::Test
{
protected:
    NavBarTest()
    {
        bar.resize(800, PosNavBar::kHeight);
        // An owner without keys is used because the tests reach for tabs up to position 3, which a
        // narrower role might not have.
        bar.setItems(AppShell::itemsFor(&owner), 0);
        bar.show();
        test::processEvents();
    }

    const AuthUser owner = userOf(UserRole::owner, {});
    PosNavBar bar;
};

TEST_F(NavBarTest, ASelectedTabCrossFadesItsIconAndFadesInItsBackground)
{
    TransitionsOn motion;
    detail::NavBarItem *sales = bar.buttons().at(1);
    // Near the left edge at half height the pixel shows the tab's background alone. A layout that
    // moves the icon or label over this point would spoil the colour checks below.
    const QPoint backgroundAt(9, sales->height() / 2);
    const QColor clear = sales->grab().toImage().pixelColor(backgroundAt);
    // Only the selected index changes. The test goes on using the `sales` pointer afterwards, so
    // setItems() has to keep the existing buttons for unchanged items instead of building new
    // ones.
    bar.setItems(AppShell::itemsFor(&owner), 1);
    auto *icon = sales->findChild<QVariantAnimation *>(QStringLiteral("iconFade"));
    auto *background = sales->findChild<QVariantAnimation *>(QStringLiteral("backgroundFade"));
    ASSERT_TRUE(icon && background);
    EXPECT_EQ(icon->duration(), detail::NavBarItem::kIconFadeMs);
    EXPECT_EQ(background->duration(), detail::NavBarItem::kBackgroundMs);
    // The checks above tie the animations to the constants; these pin the constants themselves, so
    // changing either alone is noticed.
    EXPECT_EQ(detail::NavBarItem::kIconFadeMs, 180);
    EXPECT_EQ(detail::NavBarItem::kBackgroundMs, 200);
    ASSERT_EQ(icon->state(), QAbstractAnimation::Running);
    ASSERT_EQ(background->state(), QAbstractAnimation::Running);
    // Held still at chosen moments, so what is drawn does not depend on timing.
    icon->pause();
    background->pause();

    background->setCurrentTime(background->duration() / 2);
    const QColor half = sales->grab().toImage().pixelColor(backgroundAt);
    background->setCurrentTime(background->duration());
    const QColor full = sales->grab().toImage().pixelColor(backgroundAt);
    EXPECT_EQ(full, AppColors::primaryContainer);
    EXPECT_NE(half, clear);
    EXPECT_NE(half, full);
    // The red channel has to be near the mean of both ends. With ends of 240 and 200 the mean is
    // 220, and 213 to 227 would pass. The margin absorbs rounding; an easing curve that is not
    // halfway at half time would fail.
    EXPECT_LT(std::abs(half.red() - (clear.red() + full.red()) / 2), 8) << "halfway between";

    // The background stays at its end from here on, so differences between the three images come
    // from the icon.
    icon->setCurrentTime(0);
    const QImage oldIcon = sales->grab().toImage();
    icon->setCurrentTime(icon->duration() / 2);
    const QImage blend = sales->grab().toImage();
    icon->setCurrentTime(icon->duration());
    const QImage newIcon = sales->grab().toImage();
    EXPECT_NE(oldIcon, newIcon);
    EXPECT_NE(blend, oldIcon) << "midway both icons show";
    EXPECT_NE(blend, newIcon);
    test::grabToPng(&bar, bar.size(), QStringLiteral("nav_bar_selected"));

    // Without transitions a selection shows at once.
    KitMotion::setTransitionsEnabled(false);
    bar.setItems(AppShell::itemsFor(&owner), 2);
    EXPECT_EQ(bar.buttons().at(2)->grab().toImage().pixelColor(backgroundAt),
              AppColors::primaryContainer);
    // The tab losing the selection has to be clear at once too, although its own animations were
    // left paused above.
    EXPECT_EQ(sales->grab().toImage().pixelColor(backgroundAt), clear);
}

TEST_F(NavBarTest, ATapEndsTheFocusRingOfTheTabTheFocusWasHandedTo)
{
    // Focus changes are delivered in the active window, so the test waits for activation before it
    // touches the focus.
    bar.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return bar.isActiveWindow(); }));
    detail::NavBarItem *home = bar.buttons().at(0);
    // As when the sign-in form goes away and passes its focus on.
    home->clearFocus();
    // The reason matters: focus that arrives as if by the Tab key shows the ring, while the mouse
    // click further down must not.
    home->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(home->showsFocusRing());
    QTest::mouseClick(bar.buttons().at(3), Qt::LeftButton);
    EXPECT_FALSE(home->showsFocusRing());
    EXPECT_FALSE(bar.buttons().at(3)->showsFocusRing()) << "a tap draws no ring";

    // The keyboard brings the ring back.
    QTest::keyClick(home, Qt::Key_Tab);
    EXPECT_TRUE(bar.buttons().at(1)->showsFocusRing());
}

TEST(SignInLayoutTest, SideMarginsFollowTheWindowWidth)
{
    // Wide windows get a quarter of their width on each side: 1000 / 4 = 250 here and 800 / 4 =
    // 200 for the form. At 600 a quarter would be 150, but a small fixed margin applies, 28 on the
    // landing page and 24 on the form.
    EXPECT_EQ(LoginPage::sideMargin(1000), 250);
    EXPECT_EQ(LoginPage::sideMargin(600), 28);
    EXPECT_EQ(LoginFormPage::sideMargin(600), 24);
    EXPECT_EQ(LoginFormPage::sideMargin(800), 200);
    // Hours, minutes, day and month are padded to two digits, the seconds are dropped and the day
    // comes before the month.
    EXPECT_EQ(LoginFormPage::formatLogoutTime(QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))),
              QStringLiteral("09:05 (03.02.2026)"));
}

TEST(ForgotPasswordRulesTest, NewPasswordsNeedTenCharactersWithALetterAndADigit)
{
    const QString rule = QStringLiteral("En az 10 karakter; harf ve rakam gerekli");
    // An empty password has its own message. "abcdefgh12" just reaches ten characters and
    // "abcdefg12" has nine; ten letters alone or ten digits alone fail as well. "şşşşşııı12" is 5
    // + 3 + 2 = 10 characters, so length is not counted in bytes and letters beyond ASCII count as
    // letters. In the last row eight blanks count towards the length.
    const std::vector<std::pair<QString, QString>> cases {
        { QString(), QStringLiteral("Şifre zorunludur") },
        { QStringLiteral("abcdefgh12"), QString() },
        { QStringLiteral("abcdefg12"), rule },
        { QStringLiteral("abcdefghij"), rule },
        { QStringLiteral("1234567890"), rule },
        { QStringLiteral("şşşşşııı12"), QString() },
        { QStringLiteral("a        1"), QString() },
    };
    for (const auto &[password, expected] : cases)
        EXPECT_EQ(ForgotPasswordPage::validateNewPassword(password), expected) << password;
}

// The sign-in service of the fixture's cloud in a container as the start-up builds it.
class SignedInScreensTest : public test::AuthServiceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the service and client that are handed to
        // the container below.
        test::AuthServiceFixture::SetUp();
        registerEmbeddedFonts();
        box = std::make_unique<Container>(std::vector {
                AppPages::routePages(),
                ownDatabase(),
                authServiceProvider.overrideWithValue(service),
                apiClientProvider.overrideWithValue(api),
        });
    }
    void TearDown() override
    {
        // The container holds the fixture's service and client, so it is released before the
        // fixture takes them down.
        box.reset();
        test::AuthServiceFixture::TearDown();
    }

    std::unique_ptr<Container> box;
};

// A stored state the lock restores as it starts.
class StoredState : public IMaintenancePersistenceStorage
{
public:
    explicit StoredState(CutoffMaintenanceState state)
        : m_state(std::move(state))
    { }
    // A state is present on every load, so the lock starts as it would after a restart in the
    // middle of maintenance.
    std::optional<CutoffMaintenanceState> loadState() override { return m_state; }

private:
    CutoffMaintenanceState m_state;
};

TEST_F(SignedInScreensTest, TheShellShowsTheMaintenanceBannerWhileTheCutoffLockIsActive)
{
    CutoffMaintenanceState locked;
    locked.phase = CutoffMaintenancePhase::locked;
    locked.reason = QStringLiteral("Core Next geçişi için kesinti");
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<StoredState>(locked));
    // Building the lock does not apply the stored state by itself; this call does. It runs before
    // the database gets the lock, so whoever asks the database finds it already active.
    lock->initializeFromStorage();
    database.setCutoffLock(lock);

    signInOnline();
    auto auth = box->read(authNotifierProvider);
    // The router is read only after the sign-in has succeeded, so the view opens on the shell,
    // which is required right after show().
    ASSERT_TRUE(test::waitUntil([&] { return auth->state().isSuccess(); }));
    RouterView view(*box->read(routerProvider), box.get());
    view.resize(1366, 768);
    view.show();
    ASSERT_TRUE(view.shell());
    test::processEvents();
    CutoffMaintenanceBanner *banner = view.shell()->maintenanceBanner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->titleText(), QStringLiteral("Sistem Bakım Modunda (Yazma Koruması Aktif)"));
    test::grabToPng(&view, view.size(), QStringLiteral("shell_maintenance_banner"));
}

TEST_F(SignedInScreensTest, AForcedSignOutIsToldOnBothSignInScreensUntilTheBannerIsClosed)
{
    const QString reason
            = QStringLiteral("Kullanıcı hesabı yönetici tarafından devre dışı bırakıldı.");
    // The code given with the reason decides whether the screens report it: the manual sign-out at
    // the end is recorded in the same way but under another code, and stays silent.
    service->recordLogoutReason(reason, AuthService::kUserDeactivated);
    {
        LoginPage landing(*box);
        landing.resize(1000, 720);
        landing.show();
        test::processEvents();
        EXPECT_TRUE(landing.logoutNotice()->isVisible());
        EXPECT_TRUE(landing.logoutNoticeText()->text().contains(reason));
        test::grabToPng(&landing, landing.size(), QStringLiteral("sign_in_landing_notice"));
    }
    {
        LoginFormPage form(*box);
        form.resize(1000, 720);
        form.show();
        // The form is given time here because its banner need not be there after a single event
        // pass.
        ASSERT_TRUE(test::waitUntil([&] { return form.logoutBanner()->isVisible(); }));
        QStringList texts;
        for (QLabel *label : form.logoutBanner()->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(reason));
        // The exact time is not known to the test, so only the start of the label is compared.
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [](const QString &t) {
            return t.startsWith(QStringLiteral("Zaman: "));
        }));
        test::grabToPng(&form, form.size(), QStringLiteral("sign_in_form_banner"));
        auto *close = form.logoutBanner()->findChild<QToolButton *>(QStringLiteral("closeBanner"));
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(form.logoutBanner()->isVisible());
    }
    EXPECT_EQ(service->getLastLogoutReason(), std::nullopt) << "closing forgets it for good";
    // A second form on the same container proves that closing cleared the reason in the service
    // and did not merely hide one banner.
    LoginFormPage again(*box);
    again.show();
    test::processEvents();
    EXPECT_FALSE(again.logoutBanner()->isVisible());

    // A manual sign-out never raises it.
    service->recordLogoutReason(QStringLiteral("Kullanıcı oturumu kapattı."),
                                AuthService::kManualLogout);
    LoginPage landing(*box);
    landing.show();
    test::processEvents();
    EXPECT_FALSE(landing.logoutNotice()->isVisible());
}

TEST_F(SignedInScreensTest, ForgotPasswordRecoversWithARecoveryCodeAgainstTheCloud)
{
    // The account is made through the control client, not through the page, because its answer
    // carries the recovery codes needed below.
    const ApiResponse registered = test::awaitTask(control->post(
            QStringLiteral("/api/v1/auth/register"),
            test::ownerRegistration(
                    "kemal@example.com", "Eski-Parola-1", "Kemal Bakkal", "2222222222")));
    const QString code
            = QString::fromStdString(registered.json()["recovery_codes"][0].get<std::string>());

    ForgotPasswordPage page(*box);
    page.resize(900, 760);
    page.show();
    test::processEvents();
    // Several buttons may share a name, so the first visible one is clicked. A missing button is
    // recorded as a failure, but the test goes on.
    auto press = [&](const QString &name) {
        for (QPushButton *b : page.findChildren<QPushButton *>(name)) {
            if (b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << name.toStdString();
    };
    auto type = [&](const QString &label, const QString &text) {
        page.field(label)->edit()->setText(text);
    };

    // The e-mail link: an address without "@" is refused before anything is sent.
    type(QStringLiteral("Kayıtlı E-posta Adresi *"), QStringLiteral("   "));
    press(QStringLiteral("Sıfırlama Bağlantısı Gönder"));
    EXPECT_EQ(page.errorText(), QStringLiteral("Lütfen geçerli bir e-posta adresi giriniz."));
    type(QStringLiteral("Kayıtlı E-posta Adresi *"), QStringLiteral("  KEMAL@Example.com "));
    press(QStringLiteral("Sıfırlama Bağlantısı Gönder"));
    // The page's error text is printed if no success arrives within five seconds, so a refusal by
    // the cloud can be told from a plain timeout.
    ASSERT_TRUE(test::waitUntil([&] { return !page.successText().isEmpty(); }, 5000))
            << page.errorText().toStdString();
    const Json sent = received("/api/v1/auth/forgot-password");
    ASSERT_FALSE(sent.empty());
    // The recorded body may be text or JSON. Text that cannot be parsed becomes an empty value,
    // which makes the comparison below fail.
    Json body = sent.back()["body"];
    if (body.is_string())
        body = json::parse(body.get<std::string>()).value_or(Json());
    EXPECT_EQ(body["email"], "kemal@example.com") << "trimmed and lower case";
    test::grabToPng(&page, page.size(), QStringLiteral("forgot_password_email"));

    // Switching the method clears the boxes; empty fields show their own messages.
    page.setMethod(1);
    EXPECT_TRUE(page.successText().isEmpty());
    // Empty fields are reported at each field, while the administrator's code below reports
    // through the page's common error text. Both buttons are reachable under this method, so no
    // further switch is needed.
    press(QStringLiteral("Doğrula ve Devam Et"));
    EXPECT_EQ(page.field(QStringLiteral("Kurtarma Kodu *"))->error(),
              QStringLiteral("Kurtarma kodu zorunludur"));
    EXPECT_EQ(page.field(QStringLiteral("Vergi No / TC *"))->error(),
              QStringLiteral("Vergi no / TC zorunludur"));
    press(QStringLiteral("Yönetici Kodunu Doğrula"));
    EXPECT_EQ(page.errorText(),
              QStringLiteral("Talep numarası ve tek kullanımlık kod zorunludur."));

    type(QStringLiteral("E-posta veya Kullanıcı Adı *"), QStringLiteral("kemal@example.com"));
    type(QStringLiteral("İşletme Adı *"), QStringLiteral("Kemal Bakkal"));
    type(QStringLiteral("Vergi No / TC *"), QStringLiteral("2222222222"));
    // Everything else is right, so this code alone causes the refusal. The message does not tell
    // which of the entries was wrong.
    type(QStringLiteral("Kurtarma Kodu *"), QStringLiteral("KRVN-0000-0000-0000-0000"));
    press(QStringLiteral("Doğrula ve Devam Et"));
    // An error text alone is not enough to wait for, since the one from the check above could
    // still be standing; the request must have ended too.
    ASSERT_TRUE(
            test::waitUntil([&] { return !page.isBusy() && !page.errorText().isEmpty(); }, 5000));
    EXPECT_EQ(page.errorText(),
              QStringLiteral("Bilgi doğrulama başarısız. Lütfen bilgilerinizi kontrol ediniz."));
    EXPECT_EQ(page.step(), 0);

    // Only the code is typed again; the other three entries have to be still there after the
    // refusal.
    type(QStringLiteral("Kurtarma Kodu *"), code);
    press(QStringLiteral("Doğrula ve Devam Et"));
    ASSERT_TRUE(test::waitUntil([&] { return page.step() == 1; }, 5000))
            << page.errorText().toStdString();
    type(QStringLiteral("Yeni Şifre *"), QStringLiteral("Yeni-Parola-22"));
    // Differs from the first entry in its last digit. Both pass the password rules, so what is
    // left to complain about is the mismatch, and it is shown at the repeat field.
    type(QStringLiteral("Yeni Şifre Tekrar *"), QStringLiteral("Yeni-Parola-23"));
    press(QStringLiteral("Şifreyi Güncelle"));
    EXPECT_EQ(page.field(QStringLiteral("Yeni Şifre Tekrar *"))->error(),
              QStringLiteral("Şifreler eşleşmiyor"));
    test::grabToPng(&page, page.size(), QStringLiteral("forgot_password_new_password"));
    type(QStringLiteral("Yeni Şifre Tekrar *"), QStringLiteral("Yeni-Parola-22"));
    press(QStringLiteral("Şifreyi Güncelle"));
    ASSERT_TRUE(test::waitUntil([&] { return page.step() == 2; }, 5000))
            << page.errorText().toStdString();

    // The new password signs in.
    EXPECT_NO_THROW(test::awaitTask(
            service->login(QStringLiteral("kemal@example.com"), QStringLiteral("Yeni-Parola-22"))));
}

} // namespace
} // namespace korvane
