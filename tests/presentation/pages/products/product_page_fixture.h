#pragma once

#include "infrastructure/repositories/catalog/catalog_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/auth_providers.h"
#include "providers/network_providers.h"
#include "providers/product_providers.h"
#include "providers/settings_providers.h"
#include "providers/sync_trigger_providers.h"
#include "support/await_task.h"

#include <QImage>

namespace korvane::test {

// The product screens on a real catalogue: a fresh database and program folders per test, the
// signed-in user chosen by the test (an owner unless told otherwise), and a notification host
// as the window the screen lives in.
class ProductPageTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        m_oldHome = qgetenv("KORVANE_HOME");
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        signIn(UserRole::owner);
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        // A message of a screen that finished after its window went waits for the next host:
        // this one takes it, so no test sees another's messages.
        {
            AppNotificationHost drain;
        }
        box.reset();
        if (m_oldHome.isEmpty())
            qunsetenv("KORVANE_HOME");
        else
            qputenv("KORVANE_HOME", m_oldHome);
        CatalogTest::TearDown();
    }

    // A new container whose current user has `role` and `permissions`.
    void signIn(UserRole role, QStringList permissions = {})
    {
        AuthUser::Fields fields;
        fields.id = QStringLiteral("u1");
        fields.name = QStringLiteral("Ayşe");
        fields.role = role;
        fields.permissions = std::move(permissions);
        box = std::make_unique<Container>(std::vector {
                syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
                apiClientProvider.overrideWithValue(
                        std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))),
                currentUserProvider.overrideWithValue(
                        std::make_shared<std::optional<AuthUser>>(AuthUser(fields))),
        });
    }

    // Waits for the settings and gives them `pool` as the category pool.
    void setPool(const QString &pool)
    {
        auto notifier = box->read(settingsNotifierProvider);
        ASSERT_TRUE(waitUntil([&] { return notifier->state().hasValue(); }));
        Settings next = notifier->state().value();
        next.vatCategories = pool;
        awaitTask(notifier->updateSettings(next));
    }

    // The pool as stored in the settings row.
    Json storedPool()
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT vat_categories FROM settings"));
        return *json::parse(json::text(rows.at(0), "vat_categories").toUtf8());
    }

    Json productRow(const QString &id)
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = ?"),
                                           { Json(id) });
        return rows.empty() ? Json() : rows.front();
    }

    // Puts `screen` into a window of `size` with the notification strip above it.
    void mount(QWidget *screen, QSize size = QSize(1366, 768))
    {
        // Only one host holds messages at a time: the old one goes first.
        window.reset();
        window = std::make_unique<AppNotificationHost>(screen);
        window->resize(size);
        window->show();
        processEvents();
    }

    QString shownNotice() const
    {
        return window && window->shown() ? window->shown()->text : QString();
    }

    // A small PNG at `path`.
    static void writePicture(const QString &path, QColor colour = Qt::red)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
    TempDir m_home;

private:
    QByteArray m_oldHome;
};

} // namespace korvane::test
