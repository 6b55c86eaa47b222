#pragma once

// "Aygıtlar": the workstation's printers, scales, card terminals and scanners with their state,
// grouped and filtered, with the actions to add, edit, test, activate and remove a device,
// check every connection and take another workstation's shared printer into use. The list is
// the registry's; every outcome is reported on the notification strip.

#include "domain/hardware/hardware_device.h"
#include "platform/container/container.h"
#include "presentation/pages/hardware/device_manager_cards.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <optional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class FullScreenSettingsPage;
class HostOverlay;
struct SharedHardwareDevice;

// The groups the page sorts devices into, each in list order.
struct DeviceGroups
{
    QList<HardwareDevice> all;
    QList<HardwareDevice> local;
    QList<HardwareDevice> cloud;
    QList<HardwareDevice> printers;
    QList<HardwareDevice> salesHardware;
    int ready = 0;
    int withProblems = 0;

    static DeviceGroups of(const QList<HardwareDevice> &devices);
    const QList<HardwareDevice> &members(DeviceFilter filter) const;
};

// The scrolling list under the title bar: the summary, the chips and the cards of the chosen
// filter. The chosen filter lives as long as the list does.
class DeviceList : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceList(QWidget *parent = nullptr);
    void setDevices(QList<HardwareDevice> devices);
    DeviceFilter filter() const { return m_filter; }
    void setFilter(DeviceFilter filter);

    HardwareHero *hero() const { return m_hero; }
    DeviceFilterBar *filterBar() const { return m_filterBar; }
    QList<DeviceCard *> cards() const;
    DeviceCard *card(const QString &deviceId) const;

Q_SIGNALS:
    void addRequested();
    void sharedRequested();
    void editRequested(const HardwareDevice &device);
    void activateRequested(const HardwareDevice &device);
    void testRequested(const HardwareDevice &device);
    void removeRequested(const HardwareDevice &device);

private:
    void rebuild();
    void addCards(QVBoxLayout *column, const QList<HardwareDevice> &devices);

    QList<HardwareDevice> m_devices;
    DeviceFilter m_filter = DeviceFilter::all;
    QWidget *m_content = nullptr;
    HardwareHero *m_hero = nullptr;
    DeviceFilterBar *m_filterBar = nullptr;
};

class HardwareTestPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kToolbarIconsFromWidth = 600;
    static constexpr int kEditorDialogFromWidth = 720;

    explicit HardwareTestPage(Container &container, QWidget *parent = nullptr);

    FullScreenSettingsPage *frame() const { return m_frame; }
    // The list while the registry has data; else none.
    DeviceList *list() const { return m_list; }
    // The two title-bar icons (wide) and the menu button (narrow).
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *sharedButton() const { return m_shared; }
    QToolButton *menuButton() const { return m_menu; }
    QToolButton *addButton() const { return m_add; }

    // The actions, as the buttons run them.
    void refreshConnections();
    void activate(const HardwareDevice &device);
    void test(const HardwareDevice &device);
    void confirmRemove(const HardwareDevice &device);
    // The editor over the page: a dialog from 720 wide, else a bottom sheet.
    HostOverlay *openEditor(std::optional<HardwareDevice> device = std::nullopt);
    HostOverlay *openSharedPrinters();

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void arrangeToolbar();
    QWidget *overlayHost();
    void useSharedPrinter(SharedHardwareDevice device);

    Container &m_container;
    FullScreenSettingsPage *m_frame = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_shown = nullptr;
    DeviceList *m_list = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_shared = nullptr;
    QToolButton *m_menu = nullptr;
    QToolButton *m_add = nullptr;
};

} // namespace korvane
