/*
 * Shows the registered hardware devices as a page and runs the actions on them: add, edit,
 * activate, test, remove, and take over a printer shared by another terminal. HardwareTestPage
 * listens to hardwareDevicesProvider and hands the loaded list to DeviceList, which sorts it with
 * DeviceGroups and draws hero, filter chips and cards. Clicks travel back up as signals to the
 * page, which calls the devices notifier or opens an overlay. The actions run as detached
 * coroutines that hold the page in a QPointer and look at it again after a wait, because the page
 * can be closed meanwhile. The shared printers dialog returns its choice through a shared optional
 * that is filled before the overlay is accepted.
 */
#include "presentation/pages/hardware/hardware_test_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "infrastructure/hardware/shared_hardware_service.h"
#include "platform/async/alive_guard.h"
#include "presentation/pages/hardware/device_editor.h"
#include "presentation/pages/hardware/device_labels.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/shared_hardware_providers.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane {

namespace {

// One flag picks icon and background together: true gives a white check on green, false a white
// error sign on red.
void pageNotify(const QString &text, bool success)
{
    AppNotificationHost::show({ .text = text,
                                .icon = KitIcon::icon(success ? QStringLiteral("check_circle")
                                                              : QStringLiteral("error"),
                                                      Qt::white, 18),
                                .backgroundColor = success ? DeviceColors::green : DeviceColors::red });
}

QString pageErrorText(const std::exception_ptr &error)
{
    return exceptionMessage(error);
}

// The tooltip text is also the object name, so rewording a tip changes the name the button is
// found by. The parent may be null, as for the add button; the caller then has to put the button
// into a widget that owns it.
QToolButton *pageIconButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(tip);
    button->setToolTip(tip);
    button->setIcon(KitIcon::icon(icon, AppColors::primary, 22));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The button is made without a parent, so the caller must hand it to a widget or layout that takes
// it. Both %1 places, text and border, are filled by the single arg() call.
QPushButton *pageSmallButton(const QString &text, const QColor &color)
{
    auto *button = new QPushButton(text);
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                                         " border-radius: 8px; padding: 4px 12px; font-weight: 600; }")
                                  .arg(color.name()));
    return button;
}

// The shared printers dialog's body: its list follows the shared device list as it loads.
class SharedPrintersContent : public QWidget
{
public:
    // The choice is shared with the coroutine that waits for the dialog, so it can still be read
    // after this widget has gone. It stays empty unless a row is clicked.
    SharedPrintersContent(Container &container, std::shared_ptr<std::optional<SharedHardwareDevice>> choice)
        : m_container(container)
        , m_choice(std::move(choice))
    {
        setObjectName(QStringLiteral("shared-printers"));
        setMinimumWidth(320);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(22, 20, 22, 14);
        column->setSpacing(12);
        column->addWidget(KitText::label(QStringLiteral("Ortak yazıcılar"), AppTextStyle::titleLarge, this));
        m_body = new QVBoxLayout;
        m_body->setSpacing(0);
        column->addLayout(m_body);
        auto *close = new QPushButton(QStringLiteral("Kapat"), this);
        close->setObjectName(QStringLiteral("Kapat"));
        close->setProperty("kind", QStringLiteral("text"));
        // The overlay is looked up at the click, because at construction this widget does not sit
        // in one yet. Rejecting leaves the choice empty, which the waiting coroutine takes as
        // nothing chosen.
        connect(close, &QPushButton::clicked, this, [this] {
            if (HostOverlay *overlay = HostOverlay::containing(this))
                overlay->reject();
        });
        column->addWidget(close, 0, Qt::AlignRight);
        column->addStretch(1);
        // The listener covers later changes; the direct call after it draws the state the provider
        // has right now. Both need m_body, so they come last.
        m_container.listen(sharedHardwareDevicesProvider, this, [this] { render(); });
        render();
    }

private:
    // Swaps the shown box for one built from the current state. The old box goes with deleteLater,
    // so a redraw reached from a handler of one of its rows does not destroy the button still
    // handling its click.
    void render()
    {
        if (m_shown)
            m_shown->deleteLater();
        m_shown = build();
        m_body->addWidget(m_shown);
        // The card takes the height of what it shows, once it sits in its dialog.
        QMetaObject::invokeMethod(this, [this] {
            // The first render runs in the constructor, where no dialog surrounds the widget,
            // hence the queued call. The height is fitted at width 520 and capped at 640: content
            // 300 high gives a limit of 520 x 300, content 900 high gives 520 x 640. Outside an
            // OverlayDialog the cast yields null and nothing is resized.
            if (auto *dialog = qobject_cast<OverlayDialog *>(HostOverlay::containing(this)))
                dialog->setMaxCardSize(QSize(520, std::min(640, OverlayDialog::fittedCardSize(this, 520).height())));
        }, Qt::QueuedConnection);
    }

    // Makes the box for one state: ring, error text, empty text or rows. A value wins over loading
    // and error, so a list already there stays visible while it reloads or when a reload fails.
    QWidget *build()
    {
        const auto devices = m_container.read(sharedHardwareDevicesProvider);
        const auto &state = devices->state();
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Only a load with nothing to show yet gets the ring.
        if (state.isLoading() && !state.hasValue()) {
            column->addWidget(new CircularProgress(AppColors::primary, 28, box), 0, Qt::AlignCenter);
            return box;
        }
        if (state.hasError() && !state.hasValue()) {
            auto *text = KitText::label(QStringLiteral("Ortak donanımlar alınamadı. Bağlantınızı kontrol "
                                                       "edip yeniden deneyin.\n")
                                                + state.error().message,
                                        AppTextStyle::bodyMedium, box);
            text->setObjectName(QStringLiteral("shared-error"));
            text->setWordWrap(true);
            column->addWidget(text);
            return box;
        }
        QList<SharedHardwareDevice> printers;
        // Keeps only printers that are not local to this terminal. A shared list holding just this
        // terminal's own printer therefore ends in the empty text below.
        for (const SharedHardwareDevice &device : state.value())
            if (!device.isLocal && device.isPrinter())
                printers << device;
        if (printers.isEmpty()) {
            auto *text = KitText::label(
                    QStringLiteral("Başka bir açık cihaz tarafından paylaşılan yazıcı bulunamadı."),
                    AppTextStyle::bodyMedium, box);
            text->setObjectName(QStringLiteral("shared-empty"));
            text->setWordWrap(true);
            column->addWidget(text);
            return box;
        }
        for (int i = 0; i < printers.size(); ++i) {
            const SharedHardwareDevice device = printers.at(i);
            // The line goes above every row but the first, so three printers get two lines and
            // none hangs at the top or bottom.
            if (i > 0) {
                auto *line = new QFrame(box);
                line->setFrameShape(QFrame::HLine);
                line->setStyleSheet(QStringLiteral("color: #DFE6E1;"));
                column->addWidget(line);
            }
            column->addWidget(row(device, box));
        }
        return box;
    }

    // Builds a row as a push button with a layout of labels inside it, so the whole row is one
    // click target. A printer whose owner is offline stays in the list but greyed and disabled,
    // with the reason in its second line.
    QWidget *row(const SharedHardwareDevice &device, QWidget *parent)
    {
        auto *button = new QPushButton(parent);
        button->setObjectName(QStringLiteral("shared:") + device.id);
        button->setEnabled(device.online);
        button->setMinimumHeight(56);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                                             "QPushButton:hover { background: #F5F7F5; }"));
        const QColor tone = device.online ? AppColors::ink : AppColors::hint;
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(12);
        auto *glyph = new QLabel(button);
        glyph->setPixmap(KitIcon::pixmap(device.type == HardwareDeviceType::labelPrinter
                                                 ? QStringLiteral("label")
                                                 : QStringLiteral("receipt"),
                                         device.online ? AppColors::primary : AppColors::hint, 22,
                                         devicePixelRatioF()));
        line->addWidget(glyph);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(KitText::label(device.name, KitText::font(AppTextStyle::labelLarge, QFont::DemiBold),
                                        tone, button));
        auto *state = KitText::label(device.online ? QStringLiteral("Çevrimiçi · ") + device.connectionType
                                                   : QStringLiteral("Sahip cihaz çevrimdışı"),
                                     KitText::font(AppTextStyle::bodySmall), AppColors::muted, button);
        state->setObjectName(QStringLiteral("shared-state"));
        texts->addWidget(state);
        line->addLayout(texts, 1);
        auto *chevron = new QLabel(button);
        chevron->setPixmap(KitIcon::pixmap(QStringLiteral("chevron_right"), AppColors::hint, 18,
                                           devicePixelRatioF()));
        line->addWidget(chevron);
        // The labels let the mouse through, so that hover and clicks anywhere on the row belong to
        // the button. The loop reaches only children that exist by now, so a label added to the
        // row must be made above it.
        for (QWidget *child : button->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The choice has to be written before accept(), since accepting ends the wait of the
        // coroutine that reads it. The device is captured by value because the reference passed to
        // row() is no longer valid when the click comes.
        connect(button, &QPushButton::clicked, this, [this, device] {
            *m_choice = device;
            if (HostOverlay *overlay = HostOverlay::containing(this))
                overlay->accept();
        });
        return button;
    }

    // Kept as a reference, so the container must outlive the dialog body.
    Container &m_container;
    std::shared_ptr<std::optional<SharedHardwareDevice>> m_choice;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_shown = nullptr;
};

} // namespace

// Splits the list twice, independently: by connection into cloud and local, and by kind into
// printers and salesHardware. Each device therefore lands in two groups besides all, and either
// pair adds up to the full count: five devices with two in cloud leave three in local. The order
// of the input is kept within the groups.
DeviceGroups DeviceGroups::of(const QList<HardwareDevice> &devices)
{
    DeviceGroups groups;
    groups.all = devices;
    for (const HardwareDevice &device : devices) {
        if (device.connectionType == HardwareConnectionType::cloud)
            groups.cloud << device;
        else
            groups.local << device;
        if (device.isPrinter())
            groups.printers << device;
        else
            groups.salesHardware << device;
        // The two counters need not add up to the total: a device whose status is none of ready,
        // error and offline is counted in neither.
        if (device.status == HardwareDeviceStatus::ready)
            ++groups.ready;
        if (device.status == HardwareDeviceStatus::error || device.status == HardwareDeviceStatus::offline)
            ++groups.withProblems;
    }
    return groups;
}

// Returns a reference into this object, so the groups must live as long as the result is used. The
// filter all leaves the switch and takes the last return, which also serves a value outside the
// enum.
const QList<HardwareDevice> &DeviceGroups::members(DeviceFilter filter) const
{
    switch (filter) {
    case DeviceFilter::printers:
        return printers;
    case DeviceFilter::salesHardware:
        return salesHardware;
    case DeviceFilter::localDevices:
        return local;
    case DeviceFilter::cloudPrinters:
        return cloud;
    case DeviceFilter::all:
        break;
    }
    return all;
}

// The scroll area is made once and keeps m_content for good; rebuild() only changes what is inside
// it. Before the first setDevices() the list is empty, so this draws the hero and the empty state.
DeviceList::DeviceList(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("device-list"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("device-list-content"));
    auto *scroll = KitScrollArea::vertical(m_content, AppColors::pageBackground, this);
    scroll->setObjectName(QStringLiteral("device-scroll"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
    rebuild();
}

// The filter is left as it is, so a reload of the devices does not throw the user back to the full
// list.
void DeviceList::setDevices(QList<HardwareDevice> devices)
{
    m_devices = std::move(devices);
    rebuild();
}

// Rebuilds everything, not only the cards, because a chip gets its selected state in its
// constructor. This deletes the chips, so a chip's own click must reach here through the event
// loop.
void DeviceList::setFilter(DeviceFilter filter)
{
    m_filter = filter;
    rebuild();
}

// Returns the cards drawn at the moment, not one for every device: a filter leaves the others out,
// and an empty list has none. The pointers hold until the next rebuild().
QList<DeviceCard *> DeviceList::cards() const
{
    return m_content->findChildren<DeviceCard *>();
}

// Looks the card up by object name and returns null when none matches, for example when the
// current filter hides that device. The pointer holds until the next rebuild().
DeviceCard *DeviceList::card(const QString &deviceId) const
{
    return m_content->findChild<DeviceCard *>(QStringLiteral("device:") + deviceId);
}

// The card's signals carry no argument, so each connection captures its own copy of the device and
// passes it on. The copy keeps the state as drawn, independent of m_devices being replaced later.
void DeviceList::addCards(QVBoxLayout *column, const QList<HardwareDevice> &devices)
{
    for (const HardwareDevice &device : devices) {
        auto *card = new DeviceCard(device, m_content);
        connect(card, &DeviceCard::editRequested, this, [this, device] { Q_EMIT editRequested(device); });
        connect(card, &DeviceCard::activateRequested, this, [this, device] { Q_EMIT activateRequested(device); });
        connect(card, &DeviceCard::testRequested, this, [this, device] { Q_EMIT testRequested(device); });
        connect(card, &DeviceCard::removeRequested, this, [this, device] { Q_EMIT removeRequested(device); });
        column->addWidget(card);
    }
}

// Draws the whole content from m_devices and m_filter. With no devices it stops after the hero and
// the empty state; otherwise the filter bar follows, then either the two sections of the full view
// or the members of the chosen group.
void DeviceList::rebuild()
{
    // The content is made anew from the list, as at every redraw.
    delete m_content->layout();
    // Deleting the layout leaves its widgets alive, so they go separately; the layout had to go
    // first because a widget accepts only one. Only direct children are listed, since deleting
    // them takes their own children along and a recursive list would delete those twice. Code
    // running inside a signal of one of these widgets has to queue its call to get here.
    qDeleteAll(m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    const DeviceGroups groups = DeviceGroups::of(m_devices);
    m_hero = new HardwareHero(int(groups.all.size()), groups.ready, groups.withProblems, m_content);
    connect(m_hero, &HardwareHero::addRequested, this, &DeviceList::addRequested);
    connect(m_hero, &HardwareHero::sharedRequested, this, &DeviceList::sharedRequested);
    column->addWidget(m_hero);
    // Cleared because the old bar has just been deleted. It stays null when there are no devices,
    // as the function then returns before a new bar is made.
    m_filterBar = nullptr;
    if (groups.all.isEmpty()) {
        auto *empty = new EmptyDevices(m_content);
        connect(empty, &EmptyDevices::addRequested, this, &DeviceList::addRequested);
        column->addWidget(empty, 1);
        return;
    }
    // The counts are filled by position and must follow the order of DeviceFilterCounts: all,
    // printers, salesHardware, local, cloud. They are all ints, so a swap would compile and show
    // wrong numbers on the chips.
    m_filterBar = new DeviceFilterBar(m_filter,
                                      { int(groups.all.size()), int(groups.printers.size()),
                                        int(groups.salesHardware.size()), int(groups.local.size()),
                                        int(groups.cloud.size()) },
                                      m_content);
    connect(m_filterBar, &DeviceFilterBar::filterChosen, this, [this](DeviceFilter filter) {
        // After the chip's own click has been handled: the bar is rebuilt with the new choice.
        QMetaObject::invokeMethod(this, [this, filter] { setFilter(filter); }, Qt::QueuedConnection);
    });
    column->addWidget(m_filterBar);
    // The full view is split by connection, so no device appears twice. The local section is left
    // out when it has no members, while the cloud header stays even at count 0, because its button
    // and the notice below are the way to connect a shared printer.
    if (m_filter == DeviceFilter::all) {
        if (!groups.local.isEmpty()) {
            column->addWidget(new DeviceSectionHeader(
                    QStringLiteral("device"), DeviceColors::green,
                    QStringLiteral("Bu Cihaza Bağlı Donanımlar"), int(groups.local.size()),
                    QStringLiteral("USB, COM, Dahili, Windows veya yerel ağ bağlantısı"), nullptr, m_content));
            addCards(column, groups.local);
        }
        // This local variable hides the inherited connect() for the rest of the block, which is
        // why the calls here are written QObject::connect.
        auto *connect = pageSmallButton(QStringLiteral("Bağla"), DeviceColors::teal);
        QObject::connect(connect, &QPushButton::clicked, this, &DeviceList::sharedRequested);
        column->addWidget(new DeviceSectionHeader(
                QStringLiteral("cloud_queue"), DeviceColors::teal, QStringLiteral("Bulut ve Ortak Yazıcılar"),
                int(groups.cloud.size()), QStringLiteral("Diğer terminallerin paylaştığı ağ yazıcıları"),
                connect, m_content));
        if (groups.cloud.isEmpty()) {
            auto *notice = new EmptyCloudNotice(m_content);
            QObject::connect(notice, &EmptyCloudNotice::sharedRequested, this, &DeviceList::sharedRequested);
            column->addWidget(notice);
        } else {
            addCards(column, groups.cloud);
        }
    } else {
        // A reference into groups, which lives until the end of this function.
        const QList<HardwareDevice> &members = groups.members(m_filter);
        // A filter can be chosen, or stay chosen after a removal, while its group is empty: with
        // one local device, the cloud chip leads here. The hero and the bar are already in place,
        // so the user can pick another chip.
        if (members.isEmpty()) {
            auto *none = KitText::label(QStringLiteral("Bu grupta kayıtlı cihaz yok."), AppTextStyle::bodyMedium,
                                        m_content);
            none->setObjectName(QStringLiteral("group-empty"));
            none->setAlignment(Qt::AlignCenter);
            none->setMinimumHeight(120);
            column->addWidget(none);
        } else {
            addCards(column, members);
        }
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading over the
    // page.
    column->addStretch(1);
}

// Builds the toolbar, the frame and an empty body first, and only then listens and draws, because
// render() puts its widget into m_body.
HardwareTestPage::HardwareTestPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("hardware-page"));
    auto *toolbar = new QWidget;
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    m_refresh = pageIconButton(QStringLiteral("refresh"), QStringLiteral("Bağlantıları yenile"), toolbar);
    m_shared = pageIconButton(QStringLiteral("cloud_queue"), QStringLiteral("Ortak yazıcılar"), toolbar);
    m_menu = pageIconButton(QStringLiteral("more_vert"), QStringLiteral("Yönetici işlemleri"), toolbar);
    // The menu opens on the press itself; the button has no action of its own.
    m_menu->setPopupMode(QToolButton::InstantPopup);
    // The menu repeats the two icon buttons for narrow windows. An action added to one has to be
    // added to the other, or it is missing at some widths.
    auto *menu = new QMenu(m_menu);
    menu->addAction(QStringLiteral("Bağlantıları yenile"), this, [this] { refreshConnections(); });
    menu->addAction(QStringLiteral("Ortak yazıcılar"), this, [this] { openSharedPrinters(); });
    m_menu->setMenu(menu);
    tools->addWidget(m_refresh);
    tools->addWidget(m_shared);
    tools->addWidget(m_menu);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refreshConnections(); });
    connect(m_shared, &QToolButton::clicked, this, [this] { openSharedPrinters(); });
    m_add = pageIconButton(QStringLiteral("add_circle"), QStringLiteral("Aygıt ekle"), nullptr);
    // The lambda drops the bool that clicked carries, so the editor opens without a device, for a
    // new entry.
    connect(m_add, &QToolButton::clicked, this, [this] { openEditor(); });

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_frame = new FullScreenSettingsPage(QStringLiteral("Aygıtlar"), body, { toolbar, m_add }, false, this);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this, &HardwareTestPage::closeRequested);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_frame);

    m_container.listen(hardwareDevicesProvider, this, [this] { render(); });
    render();
    // Sets the first choice between icons and menu; resizeEvent() corrects it once the page has
    // its place and size.
    arrangeToolbar();
}

// Shows one of three widgets in m_body: the device list, the load error or the ring. m_shown is
// the widget there now, and m_list is set only while that widget is the list.
void HardwareTestPage::render()
{
    const auto devices = m_container.read(hardwareDevicesProvider);
    const auto &state = devices->state();
    // With the list on screen, any state that has a value updates it in place, also during a
    // reload or after a failed one. Without the list, a value that is still loading is not enough,
    // and the code below shows the ring or the error instead.
    if (state.hasValue() && !(state.isLoading() && !m_list)) {
        // The list is made once and then reused, which is what keeps its chosen filter over
        // reloads. The connections are made here for the same reason: repeating them at every
        // state would run each action several times.
        if (!m_list) {
            delete m_shown;
            m_list = new DeviceList;
            m_shown = m_list;
            m_body->addWidget(m_list);
            connect(m_list, &DeviceList::addRequested, this, [this] { openEditor(); });
            connect(m_list, &DeviceList::sharedRequested, this, [this] { openSharedPrinters(); });
            connect(m_list, &DeviceList::editRequested, this, [this](const HardwareDevice &d) { openEditor(d); });
            connect(m_list, &DeviceList::activateRequested, this, &HardwareTestPage::activate);
            connect(m_list, &DeviceList::testRequested, this, &HardwareTestPage::test);
            connect(m_list, &DeviceList::removeRequested, this, &HardwareTestPage::confirmRemove);
        }
        m_list->setDevices(state.value());
        return;
    }
    // m_shown may be the list itself, so m_list has to be cleared along with it. Otherwise the
    // next value would be handed to a deleted widget.
    delete m_shown;
    m_list = nullptr;
    auto *shown = new QWidget;
    auto *column = new QVBoxLayout(shown);
    if (state.hasError()) {
        shown->setObjectName(QStringLiteral("load-error"));
        column->addStretch(1);
        auto *glyph = new QLabel(shown);
        glyph->setPixmap(KitIcon::pixmap(QStringLiteral("error"), DeviceColors::red, 40, devicePixelRatioF()));
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        auto *title = KitText::label(QStringLiteral("Cihazlar yüklenemedi"), AppTextStyle::titleMedium, shown);
        column->addWidget(title, 0, Qt::AlignHCenter);
        auto *text = KitText::label(state.error().message, AppTextStyle::bodyMedium, shown);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto *retry = new QPushButton(QStringLiteral("Tekrar dene"), shown);
        retry->setObjectName(QStringLiteral("Tekrar dene"));
        // Only the provider is invalidated; the page changes when the listener from the
        // constructor calls render() again.
        connect(retry, &QPushButton::clicked, this, [this] { m_container.invalidate(hardwareDevicesProvider); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        shown->setObjectName(QStringLiteral("loading"));
        column->addWidget(new CircularProgress(AppColors::primary, 32, shown), 0, Qt::AlignCenter);
    }
    m_shown = shown;
    m_body->addWidget(shown);
}

void HardwareTestPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeToolbar();
}

void HardwareTestPage::arrangeToolbar()
{
    // Measured on the window, not on the page, and the limit itself counts as wide. Either the two
    // icons or the menu is visible, never both.
    const bool wide = window()->width() >= kToolbarIconsFromWidth;
    m_refresh->setVisible(wide);
    m_shared->setVisible(wide);
    m_menu->setVisible(!wide);
}

// The top-level window, so that overlays are hosted over the whole window and not just over this
// page.
QWidget *HardwareTestPage::overlayHost()
{
    return window();
}

// The coroutine lambda captures nothing and takes all it needs as parameters. Parameters are
// copied into the coroutine frame, while captures would sit in the lambda object, a temporary that
// is gone after this statement. The shared pointer keeps the notifier alive through the wait even
// if the page is closed.
void HardwareTestPage::refreshConnections()
{
    runDetached(
            [](QPointer<HardwareTestPage> self, std::shared_ptr<HardwareDevicesNotifier> devices) -> QCoro::Task<> {
                // The failure is stored and not reported in the catch block, so that success and
                // failure both pass the check for a closed page first.
                std::exception_ptr failure;
                try {
                    auto refreshing = devices->refreshConnections();
                    co_await refreshing;
                } catch (...) {
                    failure = std::current_exception();
                }
                // When the page is gone the outcome is dropped without a notice; the refresh
                // itself has already run to its end.
                if (!self)
                    co_return;
                if (failure)
                    pageNotify(QString::fromUtf8("Bağlantılar yenilenemedi: ") + pageErrorText(failure), false);
                else
                    pageNotify(QString::fromUtf8("Cihaz bağlantıları yenilendi."), true);
            }(this, m_container.read(hardwareDevicesProvider)),
            QString::fromUtf8("HardwareTestPage.refreshConnections"));
}

// Follows the pattern of refreshConnections(). The device is copied into the coroutine, because
// the reference comes from a card's connection, and that card can be deleted by a rebuild during
// the wait.
void HardwareTestPage::activate(const HardwareDevice &device)
{
    runDetached(
            [](QPointer<HardwareTestPage> self, std::shared_ptr<HardwareDevicesNotifier> devices,
               HardwareDevice device) -> QCoro::Task<> {
                std::exception_ptr failure;
                try {
                    auto activating = devices->activate(device);
                    co_await activating;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!self)
                    co_return;
                if (failure)
                    pageNotify(QString::fromUtf8("Cihaz aktifleştirilemedi: ") + pageErrorText(failure), false);
                else
                    pageNotify(device.name + QString::fromUtf8(" aktif cihaz oldu."), true);
            }(this, m_container.read(hardwareDevicesProvider), device),
            QString::fromUtf8("HardwareTestPage.activate"));
}

// Asks first and removes only on Accepted; any other answer ends the coroutine with nothing
// changed. There are two waits, the dialog and the removal, and the page can vanish during either,
// so it is checked after both.
void HardwareTestPage::confirmRemove(const HardwareDevice &device)
{
    auto *dialog = new ConfirmDialog(
            overlayHost(),
            { .title = QString::fromUtf8("Cihaz kaldırılsın mı?"),
              .message = device.name
                      + QString::fromUtf8(" kayıtlı cihazlardan kaldırılacak. Bu işlem fiziksel cihazı etkilemez."),
              .confirmLabel = QString::fromUtf8("Kaldır"),
              .cancelLabel = QString::fromUtf8("Vazgeç"),
              .icon = QString::fromUtf8("trash") });
    dialog->setObjectName(QString::fromUtf8("remove-device"));
    runDetached(
            [](QPointer<HardwareTestPage> self, ConfirmDialog *dialog, HardwareDevice device) -> QCoro::Task<> {
                auto asking = openOverlay(dialog);
                const int answer = co_await asking;
                if (!self || answer != HostOverlay::Accepted)
                    co_return;
                // The notifier is read only after the answer, so the removal goes to the one
                // current at that time, however long the dialog stood open.
                const auto devices = self->m_container.read(hardwareDevicesProvider);
                std::exception_ptr failure;
                try {
                    auto removing = devices->remove(device);
                    co_await removing;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!self)
                    co_return;
                if (failure)
                    pageNotify(QString::fromUtf8("Cihaz kaldırılamadı: ") + pageErrorText(failure), false);
                else
                    pageNotify(device.name + QString::fromUtf8(" kaldırıldı."), true);
            }(this, dialog, device),
            QString::fromUtf8("HardwareTestPage.remove"));
}

// Runs the device test, asks the user about the paper if the result calls for it, and then shows
// one notice. The outcome is read from the result: its success flag picks the notice, and its
// message is both the question in the dialog and the text after a failure.
void HardwareTestPage::test(const HardwareDevice &device)
{
    runDetached(
            [](QPointer<HardwareTestPage> self, std::shared_ptr<HardwareDevicesNotifier> devices,
               HardwareDevice device) -> QCoro::Task<> {
                // Label printers are tested with a product label; for other types no document kind
                // is passed.
                const std::optional<PrintDocumentKind> kind
                        = device.type == HardwareDeviceType::labelPrinter
                        ? std::optional(PrintDocumentKind::productLabel)
                        : std::nullopt;
                auto testing = devices->test(device, kind);
                const HardwareTestResult result = co_await testing;
                if (!self)
                    co_return;
                if (result.success && result.needsPhysicalConfirmation) {
                    // Only the person looking at the paper can say the sample came out right;
                    // without their word the printer stays unverified.
                    auto *ask = new ConfirmDialog(self->overlayHost(),
                                                  { .title = QString::fromUtf8("Test çıktısını doğrulayın"),
                                                    .message = result.message,
                                                    .confirmLabel = QString::fromUtf8("Doğrula"),
                                                    .cancelLabel = QString::fromUtf8("Vazgeç"),
                                                    .icon = QString::fromUtf8("print"),
                                                    .accent = DeviceColors::green });
                    ask->setObjectName(QString::fromUtf8("confirm-test-print"));
                    auto askingConfirmation = openOverlay(ask);
                    const int answer = co_await askingConfirmation;
                    if (!self)
                        co_return;
                    // Declining skips only the confirmation. The code goes on to the success
                    // notice below, which speaks of the connection and not of the paper.
                    if (answer == HostOverlay::Accepted) {
                        auto confirming = devices->confirmPhysicalPrintTest(result);
                        co_await confirming;
                        if (!self)
                            co_return;
                    }
                }
                // A device named "Kasa" with a latency count of 42 gives "Kasa bağlantısı başarılı
                // (42 ms)."
                if (result.success)
                    pageNotify(device.name + QString::fromUtf8(" bağlantısı başarılı (")
                                       + QString::number(result.latency.count()) + QString::fromUtf8(" ms)."),
                               true);
                else
                    pageNotify(QString::fromUtf8("Test başarısız: ") + result.message, false);
            }(this, m_container.read(hardwareDevicesProvider), device),
            QString::fromUtf8("HardwareTestPage.test"));
}

// Opens the editor, blank when no device is given. The window's width decides between dialog and
// bottom sheet once, at opening; the editor is told which in its constructor, so a later resize
// does not switch the form. The overlay is returned at once, while the user is still editing.
HostOverlay *HardwareTestPage::openEditor(std::optional<HardwareDevice> device)
{
    const bool asDialog = window()->width() >= kEditorDialogFromWidth;
    auto *editor = new DeviceEditor(m_container, device, asDialog);
    HostOverlay *overlay = nullptr;
    if (asDialog) {
        overlay = new OverlayDialog(overlayHost(), editor,
                                    { .cardFromWidth = 0,
                                      .maxCardSize = QSize(820, 860),
                                      .margin = 24,
                                      .backdropOpacity = 0.42,
                                      .cornerRadius = 24 });
    } else {
        auto *sheet = new BottomSheet(overlayHost(), editor);
        sheet->setMaxHeightFraction(0.92);
        overlay = sheet;
    }
    overlay->setObjectName(QString::fromUtf8("hardware-editor-overlay"));
    runDetached(
            [](QPointer<HardwareTestPage> self, HostOverlay *overlay) -> QCoro::Task<> {
                auto editing = openOverlay(overlay);
                const int result = co_await editing;
                // The provider is invalidated only after an accepted edit, so a cancelled one
                // causes no reload. The list then refreshes through the page's listener.
                if (self && result == HostOverlay::Accepted)
                    self->m_container.invalidate(hardwareDevicesProvider);
            }(this, overlay),
            QString::fromUtf8("HardwareTestPage.openEditor"));
    return overlay;
}

HostOverlay *HardwareTestPage::openSharedPrinters()
{
    // Comes before the dialog's content is made, because that content reads the provider in its
    // constructor and should start from a new load.
    m_container.invalidate(sharedHardwareDevicesProvider);
    // Held by both the dialog's content, which writes it, and the coroutine, which reads it, so it
    // does not matter whether the content still exists when the wait ends.
    auto choice = std::make_shared<std::optional<SharedHardwareDevice>>();
    auto *dialog = new OverlayDialog(overlayHost(), new SharedPrintersContent(m_container, choice),
                                     { .cardFromWidth = 0, .maxCardSize = QSize(520, 640) });
    dialog->setObjectName(QString::fromUtf8("shared-printers-dialog"));
    runDetached(
            [](QPointer<HardwareTestPage> self, OverlayDialog *dialog,
               std::shared_ptr<std::optional<SharedHardwareDevice>> choice) -> QCoro::Task<> {
                auto choosing = openOverlay(dialog);
                // The overlay's own result is not needed: only a clicked row fills the choice, so
                // an empty one means the dialog was closed without choosing.
                co_await choosing;
                if (self && choice->has_value())
                    self->useSharedPrinter(**choice);
            }(this, dialog, choice),
            QString::fromUtf8("HardwareTestPage.openSharedPrinters"));
    return dialog;
}

// Takes the device by value and moves it into the coroutine, so nothing depends on the caller's
// choice object. Unlike the other actions, a failure is shown as the bare error text without a
// lead-in.
void HardwareTestPage::useSharedPrinter(SharedHardwareDevice device)
{
    runDetached(
            [](QPointer<HardwareTestPage> self, std::shared_ptr<HardwareDevicesNotifier> devices,
               SharedHardwareDevice device) -> QCoro::Task<> {
                std::exception_ptr failure;
                try {
                    auto activatingShared = devices->activateSharedPrinter(device);
                    co_await activatingShared;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!self)
                    co_return;
                if (failure)
                    pageNotify(pageErrorText(failure), false);
                else
                    pageNotify(device.name + QString::fromUtf8(" varsayılan ortak yazıcı oldu."), true);
            }(this, m_container.read(hardwareDevicesProvider), std::move(device)),
            QString::fromUtf8("HardwareTestPage.useSharedPrinter"));
}

} // namespace korvane
