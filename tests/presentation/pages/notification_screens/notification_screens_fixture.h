#pragma once

#include "infrastructure/database/database_fixture.h"

#include "infrastructure/network/api_client.h"
#include "platform/async/timer_source.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/network_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/cloud_owner_sign_in.h"
#include "support/coro_test_support.h"
#include "support/receipt_print_support.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <optional>

namespace korvane::test {

// The notification screens in a window with the notification strip, over a real settings
// row, talking to the loopback cloud as a signed-in owner; their pauses and polls on a timer
// source the test moves by hand.
class NotificationScreensTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString();
        // The settings holder merges the cloud's company record in when it is made; made before
        // the sign-in, it has nothing to fetch that could land over a save of the test.
        box.read(settingsNotifierProvider);
        api->setJwtToken(signUpOwner(
                cloud, "bildirim@example.com", "Gizli-Parola-1", "Yıldız Market", "3333333333"));
        screen = new QWidget;
        host.setChild(screen);
        host.resize(1366, 768);
    }

    void TearDown() override
    {
        if (screen) // null when the set-up stopped early
            for (HostOverlay *overlay : screen->findChildren<HostOverlay *>())
                overlay->reject();
        processEvents();
        LegacyDatabaseTest::TearDown();
    }

    // A call of the cloud double's test control.
    Json control(const QString &name, const Json &args = Json::object())
    {
        return awaitTask(controlClient->post(QStringLiteral("/__control/") + name, args)).json();
    }
    // The requests the cloud received on `path`.
    Json received(const char *path) { return control("received", Json { { "path", path } })["requests"]; }
    // The next `count` calls of `path` answer `status` with `body`.
    void script(const char *path, int status, const Json &body, int count = 1,
                const char *method = "GET")
    {
        control("script",
                Json { { "path", path }, { "method", method }, { "status", status },
                       { "body", body }, { "count", count } });
    }

    // The overlay open on the screen now, of type T; none when none is.
    template<typename T>
    T *shown() const
    {
        for (T *widget : screen->findChildren<T *>()) {
            const HostOverlay *overlay = HostOverlay::containing(widget);
            if (!overlay || !overlay->isFinishing())
                return widget;
        }
        return nullptr;
    }

    // Moves the hand-driven time on, one due timer at a time, until `done` holds.
    void driveUntil(const std::function<bool()> &done, int stepMs)
    {
        waitForState([&] {
            if (done())
                return true;
            if (timers.pendingCount() > 0)
                timers.advanceMs(stepMs);
            return done();
        });
    }

    QStringList notices() const { return notificationTexts(host); }

    // Whether a label under `root` shows exactly `text`.
    static bool showsLabel(QWidget *root, const QString &text)
    {
        for (const QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisibleTo(root) && label->text() == text)
                return true;
        return false;
    }

    // What zbarimg reads from <screenshotDir>/<name>.png, one symbol a line.
    static QString scan(const QString &name)
    {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"),
                   { QStringLiteral("--raw"), QStringLiteral("-q"),
                     QDir(screenshotDir()).filePath(name + QStringLiteral(".png")) });
        if (!zbar.waitForFinished(30000))
            return {};
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(
            cloud.baseUrl(),
            ApiClientOptions { .answerTimeout = std::chrono::milliseconds(1500),
                               .bodyInactivityTimeout = std::chrono::milliseconds(1500) });
    std::shared_ptr<ApiClient> controlClient = std::make_shared<ApiClient>(cloud.origin());
    ManualTimerSource timers;
    Container box { { ownDatabase(), apiClientProvider.overrideWithValue(api) } };
    AppNotificationHost host;
    QWidget *screen = nullptr;
};

} // namespace korvane::test
