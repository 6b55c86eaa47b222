/*
 * Shows a hardware page inside a notification host and lets a test drive it by mouse and read back
 * what it displays. A test can save devices with store() and replace what discovery finds with
 * discover() before openPage() builds the page. From there overlay() waits for a dialog over the
 * window, while the notice and label helpers read the outcome. Everything works on the same `host`
 * and on the base fixture's `box`, so a page and the test's own reads share one set of providers.
 */
#pragma once

#include "providers/hardware_registry/hardware_registry_fixture.h"

#include "presentation/pages/hardware/device_discovery.h"
#include "presentation/pages/hardware/hardware_test_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "support/receipt_print_support.h"
#include "support/widget_screenshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace korvane::test {

// The device screens over one workstation's real registry (database and preference file), in a
// window with the notification strip. Searches see only the networks and ports a test gives.
class DeviceScreensTest : public HardwareRegistryTest
{
protected:
    void SetUp() override
    {
        start();
        discover({});
        host.resize(1366, 768);
    }

    void discover(DeviceDiscovery::Options options)
    {
        // A finder the test leaves unset is replaced by one that returns an empty list, so with
        // default options neither subnets nor serial ports are found.
        if (!options.subnets)
            options.subnets = [] { return QStringList(); };
        if (!options.serialPortNames)
            options.serialPortNames = [] { return QStringList(); };
        box->set(deviceDiscoveryProvider, std::make_shared<DeviceDiscovery>(std::move(options)));
    }

    std::shared_ptr<HardwareDevicesNotifier> devices() { return box->read(hardwareDevicesProvider); }
    void store(const HardwareDevice &device) { awaitTask(devices()->save(device)); }

    HardwareTestPage *openPage(int width = 1366, int height = 768)
    {
        auto *page = new HardwareTestPage(*box);
        host.setChild(page);
        host.resize(width, height);
        host.show();
        QCoreApplication::processEvents();
        return page;
    }

    // The overlay of `T` shown over the window, waited for.
    template<class T>
    T *overlay(const QString &name = {})
    {
        // Stays null when nothing turns up within the limit, so callers must check it. An overlay
        // already closing is passed over, so one that has just been dismissed isn't returned in
        // place of its successor.
        T *found = nullptr;
        waitUntil([&] {
            for (T *candidate : host.findChildren<T *>())
                if ((name.isEmpty() || candidate->objectName() == name) && !candidate->isFinishing())
                    found = candidate;
            return found != nullptr;
        }, 10000);
        return found;
    }

    bool noticed(const QString &text) { return noticedOn(host, text); }
    QStringList notices() const { return notificationTexts(host); }

    template<class T = QAbstractButton>
    static T *named(QWidget *root, const QString &name)
    {
        return root->findChild<T *>(name);
    }
    static void click(QAbstractButton *button)
    {
        // ASSERT_NE leaves only this helper; the calling test runs on with the failure recorded.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Whether a shown label under `root` reads `text` exactly.
    static bool showsLabel(QWidget *root, const QString &text)
    {
        for (const QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisibleTo(root) && label->text() == text)
                return true;
        return false;
    }

    static HardwareDevice withStatus(HardwareDevice device, HardwareDeviceStatus status,
                                     std::optional<QString> lastError = std::nullopt)
    {
        // `device` is a copy, so the caller's stays as it was. Leaving out `lastError` clears any
        // earlier error.
        device.status = status;
        device.lastError = std::move(lastError);
        return device;
    }

    AppNotificationHost host;
};

} // namespace korvane::test
