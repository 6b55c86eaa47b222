#pragma once

#include "presentation/pages/admin/admin_page_fixture.h"

#include "config/app_routes.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"
#include "platform/router/router.h"
#include "platform/shell/recording_file_picker.h"
#include "presentation/pages/settings/business_info_sheet.h"
#include "presentation/pages/settings/settings_page.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/widget_screenshot.h"

#include <QCoro/QCoroSignal>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QTest>

namespace korvane::test {

// The settings page in the notification host as the shell shows it, over a real legacy
// database, with a router of the locations it leads to (opened from "/", so it can go back), a
// recording picture picker and a province list the test hands over when it likes.
class SettingsPageTest : public AdminPageTest
{
protected:
    void SetUp() override
    {
        qputenv("KORVANE_HOME", home.path().toUtf8());
        AdminPageTest::SetUp();
        std::vector<Route> routes;
        for (const QString &path : { AppRoutes::home, AppRoutes::settings, AppRoutes::account,
                                     AppRoutes::login, AppRoutes::hardware, AppRoutes::about,
                                     AppRoutes::support, AppRoutes::admin,
                                     AppRoutes::dataTransfer })
            routes.push_back({ .path = path, .name = path });
        router = std::make_shared<Router>(std::move(routes), nullptr, AppRoutes::home);
        router->push(AppRoutes::settings);
        // Rebuilt with the router and, when a test starts one, the cloud.
        rebuild({});
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        AdminPageTest::TearDown();
        qunsetenv("KORVANE_HOME");
    }

    void rebuild(std::vector<ProviderOverride> extra)
    {
        window.reset();
        const auto actor = [this]() -> std::optional<AuditActor> {
            if (!signedIn)
                return std::nullopt;
            return AuditActor { signedIn->id(), signedIn->name() };
        };
        std::vector<ProviderOverride> overrides {
            ownDatabase(),
            authServiceProvider.overrideWithValue(auth),
            currentUserProvider.overrideWithValue(
                    std::make_shared<std::optional<AuthUser>>(signedIn)),
            auditServiceProvider.overrideWithValue(std::make_shared<AuditService>(
                    auditRepository, actor, QStringLiteral("3f2a9c7e-51d0-4c1b-9d7e-device"))),
            auditLogServiceProvider.overrideWithValue(
                    std::make_shared<AuditLogService>(sharedGateway, actor)),
            sharedPreferencesProvider.overrideWithValue(prefs),
            routerProvider.overrideWithValue(router),
        };
        for (ProviderOverride &o : extra)
            overrides.push_back(std::move(o));
        box = std::make_unique<Container>(std::move(overrides));
    }

    // The page for `who` in a window of `size`, once it lists its rows.
    SettingsPage *open(const std::optional<AuthUser> &who, QSize size = QSize(1366, 768))
    {
        signIn(who);
        page = new SettingsPage(*box);
        page->setFilePicker(picker);
        page->setCitySource([this]() -> QCoro::Task<std::optional<CityList>> {
            ++cityLoads;
            if (!citiesReady)
                co_await qCoro(&citiesGate, &QAction::triggered);
            // A copy: the task's promise moves from what it is given.
            std::optional<CityList> answer = citiesAnswer;
            co_return answer;
        });
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        EXPECT_TRUE(waitUntil([&] { return page->view() != SettingsPage::View::loading; }, 5000));
        return page;
    }

    // Lets the waiting province loads answer (and every later one at once).
    void releaseCities()
    {
        citiesReady = true;
        citiesGate.trigger();
        processEvents();
    }

    // "Adana" with two districts, "Çorum" with one, "İzmir" with two and "Bayburt" without any.
    static CityList sampleCities()
    {
        CityList list;
        list.districtsByCity = { { QStringLiteral("Adana"), { QStringLiteral("Seyhan"),
                                                              QStringLiteral("Ceyhan") } },
                                 { QStringLiteral("Çorum"), { QStringLiteral("Sungurlu") } },
                                 { QStringLiteral("İzmir"), { QStringLiteral("Konak"),
                                                              QStringLiteral("Bornova") } },
                                 { QStringLiteral("Bayburt"), {} } };
        list.names = { QStringLiteral("Adana"), QStringLiteral("Bayburt"), QStringLiteral("Çorum"),
                       QStringLiteral("İzmir") };
        return list;
    }

    void tap(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible());
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        processEvents();
    }

    void tapRow(const QString &title) { tap(page->row(title)); }

    // The shown overlay content of kind `T`, not on its way out, or none.
    template<class T>
    T *overlay(const QString &name = {}) const
    {
        if (!window)
            return nullptr;
        for (T *w : window->findChildren<T *>(name)) {
            HostOverlay *o = HostOverlay::containing(w);
            if (w->isVisible() && o && !o->isFinishing())
                return w;
        }
        return nullptr;
    }

    // The refusal's text when one is shown, else empty.
    QString refusal() const
    {
        const PermissionDeniedDialog *d = overlay<PermissionDeniedDialog>();
        return d ? d->message() : QString();
    }

    // Closes whatever overlay is open over the page.
    void closeOverlays()
    {
        for (HostOverlay *o : window->findChildren<HostOverlay *>())
            if (!o->isFinishing())
                o->reject();
        ASSERT_TRUE(waitUntil([&] { return window->findChildren<HostOverlay *>().isEmpty(); },
                              5000));
    }

    // Every notice shown or waiting, in order; the strip is emptied for the next step.
    QStringList takeNotices()
    {
        QStringList texts;
        if (notifications->shown())
            texts << notifications->shown()->text;
        for (const AppNotification &n : notifications->waiting())
            texts << n.text;
        while (notifications->shown())
            notifications->showNext();
        return texts;
    }

    QString location() const { return router->current().state.location; }

    SqliteSettingsRepository &store()
    {
        if (!settingsStore)
            settingsStore = std::make_unique<SqliteSettingsRepository>(sharedGateway);
        return *settingsStore;
    }

    static AuthUser sysadmin() { return user("sys", "Sistem", UserRole::sysadmin); }
    static AuthUser owner() { return user("own", "Ayşe Demir", UserRole::owner); }
    static AuthUser nobody() { return user("bos", "Boş Kullanıcı", UserRole::staff); }
    static AuthUser printerOnly()
    {
        return user("yaz", "Yazıcı Sorumlusu", UserRole::staff, { "settings:printer" });
    }
    static AuthUser cashier()
    {
        return user("kas", "Kasiyer Can", UserRole::cashier,
                    { "settings:view", "sales:view", "sales:create" });
    }

    static AuthUser user(const char *id, const char *name, UserRole role,
                         QStringList permissions = {})
    {
        return AdminPageTest::user(QString::fromUtf8(id), QString::fromUtf8(name), role,
                                   std::move(permissions));
    }

    TempDir home;
    std::shared_ptr<Router> router;
    std::shared_ptr<RecordingFilePicker> picker = std::make_shared<RecordingFilePicker>();
    std::unique_ptr<SqliteSettingsRepository> settingsStore;
    std::unique_ptr<AppNotificationHost> window;
    SettingsPage *page = nullptr;
    // Triggered to let the waiting province loads answer.
    QAction citiesGate;
    bool citiesReady = true;
    std::optional<CityList> citiesAnswer = sampleCities();
    int cityLoads = 0;
};

} // namespace korvane::test
