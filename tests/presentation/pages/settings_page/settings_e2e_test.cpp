#include "config/app_routes.h"
#include "config/environment_config.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/network/api_client.h"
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
#include "presentation/pages/settings/business_info_sheet.h"
#include "presentation/pages/settings/settings_page.h"
#include "presentation/router_view.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/database_providers.h"
#include "providers/app/router_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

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
class SettingsEndToEndTest : public ::testing::Test
{
protected:
    SettingsEndToEndTest()
    {
        registerEmbeddedFonts();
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
    ~SettingsEndToEndTest() override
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

    void startSignedIn()
    {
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
        ASSERT_TRUE(test::waitUntil([&] { return shown<HomePage>() != nullptr; }, 20000));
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

    // Signs in and opens the business sheet from the home page's settings button.
    void openBusinessSheet(BusinessInfoSheet *&sheet, const QString &pageShot = {})
    {
        startSignedIn();
        // The company's record comes down after the sign-in at its own time; the sheet opens
        // on it.
        ASSERT_TRUE(test::waitUntil([&] {
            return !container().read(settingsRepositoryProvider)->getSettings().ownerName.isEmpty();
        }, 10000));
        click(shown<HomePage>()->frame()->settingsButton());
        ASSERT_TRUE(test::waitUntil([&] {
            SettingsPage *p = page<SettingsPage>();
            return p && p->view() == SettingsPage::View::list;
        }, 10000));
        EXPECT_EQ(routed()->router().current().state.location, AppRoutes::settings);
        if (!pageShot.isEmpty())
            test::grabToPng(m_window.get(), m_window->size(), pageShot);
        click(qobject_cast<QAbstractButton *>(
                page<SettingsPage>()->row(QStringLiteral("İşletme Bilgileri"))));
        ASSERT_TRUE(test::waitUntil([&] { return (sheet = shown<BusinessInfoSheet>()) != nullptr; },
                                    10000));
    }

    // Waits for a notice equal to `text`, taking every notice on the way.
    bool noticeShown(const QString &text)
    {
        return test::waitUntil(
                [&] {
                    AppNotificationHost *host = app()->notificationHost();
                    while (host->shown()) {
                        const bool found = host->shown()->text == text;
                        host->showNext();
                        if (found)
                            return true;
                    }
                    return false;
                },
                10000);
    }

    test::TempDir m_home;
    Json control(const char *name, const Json &args)
    {
        ApiClient client(m_cloud->origin());
        return test::awaitTask(client.post(QStringLiteral("/__control/") + QLatin1String(name), args))
                .json();
    }

    std::unique_ptr<test::CloudDoubleProcess> m_cloud
            = std::make_unique<test::CloudDoubleProcess>(QStringList { "--seed-demo" });
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QString m_email;
    QString m_password;
};

TEST_F(SettingsEndToEndTest, TheHeaderLeadsToTheBusinessSheetWhoseSaveReachesTheCloud)
{
    ASSERT_TRUE(m_cloud->isRunning()) << m_cloud->errorString().toStdString();
    BusinessInfoSheet *sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBusinessSheet(sheet, QStringLiteral("settings_e2e_page")));
    SettingsPage *settings = page<SettingsPage>();
    // Typed as the platform's input method delivers text (key clicks know only ASCII).
    sheet->nameField()->selectAll();
    sheet->nameField()->insert(QStringLiteral("Kuzey Şarküteri"));
    sheet->phoneField()->selectAll();
    QTest::keyClicks(sheet->phoneField(), QStringLiteral("05337776655"));
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("settings_e2e_sheet"));
    click(sheet->saveButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("İşletme bilgileri başarıyla güncellendi.")));
    ASSERT_TRUE(test::waitUntil([&] { return !shown<BusinessInfoSheet>(); }));

    const Rows row = container().read(dbGatewayProvider)->rawQuery(
            QStringLiteral("SELECT business_name, business_phone FROM settings"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["business_name"], "Kuzey Şarküteri");
    EXPECT_EQ(row[0]["business_phone"], "05337776655");

    ApiClient cloud(m_cloud->baseUrl());
    Json login = Json::object();
    login["email"] = m_email;
    login["password"] = m_password;
    const Json session = test::awaitTask(cloud.post(QStringLiteral("/auth/login"), login)).json();
    cloud.setJwtToken(session["access_token"].get<QString>());
    ASSERT_TRUE(test::waitUntil([&] {
        const Json company = test::awaitTask(cloud.get(QStringLiteral("/company"))).json();
        return company["name"] == "Kuzey Şarküteri" && company["phone"] == "05337776655";
    }, 10000));

    // The page follows the new record: its name finds the business row.
    ASSERT_TRUE(test::waitUntil([&] { return settings->view() == SettingsPage::View::list; }));
    QTest::keyClicks(settings->searchField(), QStringLiteral("kuzey"));
    ASSERT_EQ(settings->shownGroups().size(), 1);
    EXPECT_EQ(settings->shownGroups()[0].rows[0].title, QStringLiteral("İşletme Bilgileri"));
}

// A change the cloud refuses stays on this workstation, and the user hears which save failed and
// why, with the sheet still open to correct it.
TEST_F(SettingsEndToEndTest, ABusinessSaveTheCloudRefusesSaysSoAndKeepsTheSheetOpen)
{
    ASSERT_TRUE(m_cloud->isRunning()) << m_cloud->errorString().toStdString();
    Json refusal = Json::object();
    refusal["path"] = "/api/v1/company";
    refusal["method"] = "PATCH";
    refusal["status"] = 400;
    refusal["body"] = Json { { "message", "Vergi numarası geçersiz." } };
    control("script", refusal);
    BusinessInfoSheet *sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBusinessSheet(sheet));

    sheet->nameField()->selectAll();
    sheet->nameField()->insert(QStringLiteral("Kuzey Şarküteri"));
    click(sheet->saveButton());
    ASSERT_TRUE(noticeShown(QStringLiteral("İşletme bilgileri bu bilgisayarda kaydedildi, ancak "
                                           "sunucu değişikliği kabul etmedi: Vergi numarası "
                                           "geçersiz.")));
    EXPECT_TRUE(shown<BusinessInfoSheet>());
    EXPECT_EQ(container().read(settingsRepositoryProvider)->getSettings().businessName,
              QStringLiteral("Kuzey Şarküteri"));
}

// A cashier whose administrator gave them the settings and the printers, but neither the
// receipt settings nor the finance ones: the rows follow those keys, and the two guarded rows
// the cashier sees are refused, each naming itself.
TEST_F(SettingsEndToEndTest, ACashierSeesTheirRowsAndIsRefusedTheGuardedOnes)
{
    ASSERT_TRUE(m_cloud->isRunning()) << m_cloud->errorString().toStdString();
    Json role = Json::object();
    role["email"] = m_email;
    role["role"] = "cashier";
    control("users/role", role);
    Json keys = Json::object();
    keys["email"] = m_email;
    keys["permissions"] = Json::array({ "sales:view", "sales:create", "customers:view",
                                        "settings:view", "settings:printer" });
    control("users/permissions", keys);
    startSignedIn();

    click(shown<HomePage>()->frame()->settingsButton());
    ASSERT_TRUE(test::waitUntil([&] {
        SettingsPage *p = page<SettingsPage>();
        return p && p->view() == SettingsPage::View::list;
    }, 10000));
    SettingsPage *settings = page<SettingsPage>();
    QStringList shownRows;
    for (const SettingsMenuGroup &group : settings->shownGroups()) {
        QStringList titles;
        for (const SettingsMenuRow &row : group.rows)
            titles << row.title;
        shownRows << group.caption + QStringLiteral(": ") + titles.join(QStringLiteral(", "));
    }
    EXPECT_EQ(shownRows,
              (QStringList { QStringLiteral(": Hesabım"),
                             QStringLiteral("İŞLETME & PERSONEL: İşletme Bilgileri"),
                             QStringLiteral("E-FATURA & RESMİ BELGELER: GİB e-Arşiv Fatura Portalı"),
                             QStringLiteral("CİHAZLAR & BİLDİRİMLER: Aygıt Yöneticisi, Satışta "
                                            "Sesli Bildirim"),
                             QStringLiteral("UYGULAMA VE DESTEK: Destek Talebi Gönder, Uygulama "
                                            "Hakkında"),
                             QStringLiteral(": Oturumu Kapat") }));
    test::grabToPng(m_window.get(), m_window->size(), QStringLiteral("settings_e2e_cashier"));

    for (const QString &row : { QStringLiteral("İşletme Bilgileri"),
                               QStringLiteral("GİB e-Arşiv Fatura Portalı") }) {
        SCOPED_TRACE(row.toStdString());
        click(qobject_cast<QAbstractButton *>(settings->row(row)));
        PermissionDeniedDialog *refusal = nullptr;
        ASSERT_TRUE(test::waitUntil(
                [&] { return (refusal = shown<PermissionDeniedDialog>()) != nullptr; }, 10000));
        EXPECT_TRUE(refusal->message().endsWith(QStringLiteral("(İşlem: ") + row + u')'));
        EXPECT_FALSE(shown<BusinessInfoSheet>());
        HostOverlay::containing(refusal)->reject();
        ASSERT_TRUE(test::waitUntil([&] { return !shown<PermissionDeniedDialog>(); }, 10000));
    }
    EXPECT_FALSE(settings->guardPassed());
    EXPECT_EQ(routed()->router().current().state.location, AppRoutes::settings);
}

} // namespace
} // namespace korvane
