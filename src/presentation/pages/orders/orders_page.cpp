/*
 * Shows the orders as day groups of cards and lets the user filter, search, scan, select and
 * change them in bulk. The orders themselves live in the controller behind
 * ordersControllerProvider: user actions call that controller, its changes come back through the
 * listeners set in the constructor, and rebuildList draws from its current state. The page keeps
 * what the controller does not: the chosen chip, the chip counts, the selected ids and a record of
 * the days on show. That record lets a newly loaded page be added behind the existing cards
 * instead of building the list again. Any change of the selection must end in refreshSelection,
 * which brings cards, day headers and the bar in line with it.
 */
#include "presentation/pages/orders/orders_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/telemetry_service.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/errors/diagnostics.h"
#include "presentation/pages/orders/order_creation_dialog.h"
#include "presentation/pages/orders/order_details_page.h"
#include "presentation/pages/orders/orders_list_parts.h"
#include "presentation/pages/tab_page_frame.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_empty_state.h"
#include "presentation/widgets/list_page_area.h"
#include "presentation/widgets/pos_filter_bar.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/router_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/sync/sync_providers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// One status chip: the key goes to the controller as the filter and also looks up the chip's
// number in the counts.
struct OrdersChipSpec
{
    const char *key;
    // Holds Turkish letters as UTF-8, so showChips reads it with fromUtf8, while the plain ASCII
    // key goes through fromLatin1.
    const char *label;
    // Written without an alpha byte; QColor built from a QRgb ignores alpha and is opaque.
    QRgb color;
};

// "shipped" has no chip of its own; shipped orders count under "Tümü" only.
constexpr OrdersChipSpec kOrdersChips[] = {
    { "all", "Tümü", 0x64748B },
    { "created", "Yeni", 0x3B82F6 },
    { "preparing", "Hazırlanıyor", 0xFF9500 },
    { "ready", "Hazır", 0x16A34A },
    { "delivered", "Teslim Edildi", 0x475569 },
    { "cancelled", "İptal", 0xEF4444 },
};

// Shows a notice in the given colour. Without a duration the notice keeps the one AppNotification
// starts with, which is how failBulk calls it; finishBulk passes its own.
void ordersPageNotify(const QString &text,
                      const QColor &colour,
                      std::optional<std::chrono::milliseconds> duration = std::nullopt)
{
    AppNotification notice;
    notice.text = text;
    notice.backgroundColor = colour;
    if (duration)
        notice.duration = *duration;
    AppNotificationHost::show(std::move(notice));
}

} // namespace

// The chips, and the selection bar beside them on a wide area or under them on a narrow one.
class OrdersFilterArea : public QWidget
{
public:
    // The grid has to exist before place() runs. Adding the two widgets to it makes them children
    // of this area, which then owns them.
    OrdersFilterArea(QWidget *chips, QWidget *bar)
        : m_chips(chips)
        , m_bar(bar)
    {
        setObjectName(QStringLiteral("ordersFilterArea"));
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        place();
    }

    bool isBarBeside() const { return m_beside; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Puts the chips in cell (0,0) and the bar in (0,1) when beside or (1,0) when under. Called on
    // every resize, so it returns early unless the arrangement has to change.
    void place()
    {
        const bool beside = width() >= OrdersPage::kBarBesideChipsFrom;
        // The count check matters on the first call: a narrow area gives beside == false, which
        // already equals the initial m_beside, and without the check the still empty grid would
        // stay empty.
        if (beside == m_beside && m_grid->count() == 2)
            return;
        m_beside = beside;
        m_grid->removeWidget(m_chips);
        m_grid->removeWidget(m_bar);
        m_grid->addWidget(m_chips, 0, 0);
        m_grid->addWidget(m_bar, beside ? 0 : 1, beside ? 1 : 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(8);
        m_grid->setColumnStretch(0, 1);
        // A grid remembers a column's stretch after its widget has left, so the second column is
        // set back to 0 when the bar moves under the chips; otherwise it would keep half of the
        // width.
        m_grid->setColumnStretch(1, beside ? 1 : 0);
    }

    QWidget *m_chips;
    QWidget *m_bar;
    QGridLayout *m_grid = nullptr;
    bool m_beside = false;
};

// The dialogs the page opens unless it is given others. Each opener holds the container through a
// QPointer and does nothing once the container is gone.
OrdersPage::Openers OrdersPage::defaultOpeners(Container &container)
{
    QPointer<Container> box = &container;
    Openers openers;
    openers.openOrder = [box](QWidget *host, QString orderId) -> QCoro::Task<> {
        if (box)
            co_await OrderDetailsPage::show(host, *box, std::move(orderId));
    };
    openers.createOrder = [box](QWidget *page) -> QCoro::Task<> {
        if (!box)
            co_return;
        // The page can be destroyed while the dialog is open. The guard is a local of the
        // coroutine, so it can still be read after the wait, and a null guard makes the cast below
        // give null.
        const QPointer<QWidget> guard(page);
        const std::optional<QString> stored = co_await OrderCreationDialog::show(page, *box);
        // A stored order shows in the list and in the chip counts at once.
        if (auto *orders = qobject_cast<OrdersPage *>(guard.data()); orders && stored)
            orders->reloadAfterSyncCycle();
    };
    return openers;
}

// Uses the default openers; the other constructor takes them from the caller.
OrdersPage::OrdersPage(Container &container,
                       std::optional<QString> initialStatus,
                       TimerSource &timers,
                       QWidget *parent)
    : OrdersPage(container, std::move(initialStatus), timers, defaultOpeners(container), parent)
{ }

// Builds the widgets first, then the listeners, then draws the controller's present state. A
// missing or empty initial status means "all". The search callback runs after the typing pause and
// refreshes the counts along with the list.
OrdersPage::OrdersPage(Container &container,
                       std::optional<QString> initialStatus,
                       TimerSource &timers,
                       Openers openers,
                       QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_openers(std::move(openers))
    , m_statusFilter(initialStatus && !initialStatus->isEmpty() ? *initialStatus
                                                                : QStringLiteral("all"))
    , m_search(this, timers, kSearchPauseMs, [this](const QString &text) {
        m_container.read(ordersControllerProvider)->applySearch(text);
        refreshCounts();
    })
{
    setObjectName(QStringLiteral("ordersPage"));
    // Gives each chip a count of 0, because buildFrame already draws the chips before any counts
    // have been read.
    for (const OrdersChipSpec &chip : kOrdersChips)
        m_counts.entries.append({ QString::fromLatin1(chip.key), 0 });
    buildFrame();

    m_scanner = new KeyboardWedgeScanner(this, [this] { return canTakeScan(); });
    connect(m_scanner, &KeyboardWedgeScanner::scanned, this, &OrdersPage::handleScan);

    m_container.listen(ordersControllerProvider, this, [this] { onListChanged(); });
    m_container.listen(ordersLoadingMoreProvider, this, [this] { m_redraw.schedule(); });
    m_container.listen(customerLookupMapProvider, this, [this] { m_redraw.schedule(); });
    // A cycle that has ended may have brought what other workstations did to the orders.
    m_container.listen(syncProvider, this, [this](ProviderEvent event) { onSyncChanged(event); });
    // A cycle that is already running is noted here, so that its end is seen as a change from
    // syncing to not syncing and reloads the orders.
    if (m_container.exists(syncProvider))
        m_syncing = m_container.read(syncProvider)->state().status == SyncStatus::syncing;

    rebuildList();
    const QPointer<OrdersPage> self(this);
    // The first filter and count run on the next turn of the event loop, after the constructor has
    // returned. Until then the list shows what the controller held when the page was made.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_container.read(ordersControllerProvider)->applyFilter(self->m_statusFilter);
        self->refreshCounts();
    });
}

OrdersPage::~OrdersPage() = default;

// Creates the widgets and connects them. The order matters in places: the chips and the bar go
// into the filter area, showChips needs m_chips, and followWidthRules at the end takes both the
// header button and the floating one.
void OrdersPage::buildFrame()
{
    m_frame = TabPageFrame::fill(this, QStringLiteral("Siparişler"));
    m_frame->setSearchHint(QStringLiteral("Sipariş veya müşteri ara..."));
    connect(m_frame, &PosPageLayout::searchToggleRequested, this, [this](bool open) {
        m_frame->setSearchOpen(open);
    });
    connect(m_frame, &PosPageLayout::searchTextEdited, this, [this](const QString &text) {
        m_search.edited(text);
    });

    m_newButton = new QPushButton(QStringLiteral("Yeni Sipariş"));
    m_newButton->setObjectName(QStringLiteral("newOrderButton"));
    m_newButton->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
    m_newButton->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px; }"));
    connect(m_newButton, &QPushButton::clicked, this, &OrdersPage::createOrder);
    m_frame->addHeaderAction(m_newButton);

    m_chips = new PosFilterBar(
            {}, m_statusFilter, [this](const QString &key) { chooseStatus(key); });
    m_chips->setObjectName(QStringLiteral("orderStatusChips"));
    m_bar = new OrdersQuickActionBar;
    connect(m_bar, &OrdersQuickActionBar::selectAllRequested, this, &OrdersPage::selectAll);
    connect(m_bar, &OrdersQuickActionBar::statusRequested, this, [this](const QString &status) {
        runDetached(bulkChangeStatus(status), QStringLiteral("OrdersPage.bulkStatus"));
    });
    connect(m_bar, &OrdersQuickActionBar::cancelRequested, this, [this] {
        runDetached(bulkCancel(), QStringLiteral("OrdersPage.bulkCancel"));
    });
    connect(m_bar, &OrdersQuickActionBar::deleteRequested, this, [this] {
        runDetached(bulkDelete(), QStringLiteral("OrdersPage.bulkDelete"));
    });
    connect(m_bar, &OrdersQuickActionBar::clearRequested, this, &OrdersPage::clearSelection);
    // An explicit hide outlasts the showing of the parent, so the bar stays away until
    // refreshSelection shows it.
    m_bar->hide();
    m_filterArea = new OrdersFilterArea(m_chips, m_bar);
    m_frame->setFilters(m_filterArea);
    showChips();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(0);
    m_topProgress = ListPageArea::busyBar(QStringLiteral("ordersLoading"), body);
    m_topProgress->setFixedHeight(3);
    m_topProgress->hide();
    column->addWidget(m_topProgress);

    m_listArea = new ListPageArea(body);
    auto *loadingView = new QWidget;
    {
        auto *lay = new QVBoxLayout(loadingView);
        QProgressBar *spinner = ListPageArea::busyBar({}, loadingView);
        spinner->setFixedSize(160, 4);
        lay->addWidget(spinner, 0, Qt::AlignCenter);
    }
    m_listArea->addLoadingView(loadingView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("ordersErrorView"));
    {
        auto *lay = new QVBoxLayout(m_errorView);
        lay->addStretch(1);
        auto *icon = new QLabel(m_errorView);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), AppColors::error, 56));
        icon->setAlignment(Qt::AlignCenter);
        lay->addWidget(icon);
        auto *title = KitText::label(
                QStringLiteral("Siparişler yüklenemedi"), AppTextStyle::titleMedium, m_errorView);
        title->setAlignment(Qt::AlignCenter);
        lay->addWidget(title);
        m_errorText = KitText::label({}, AppTextStyle::bodyMedium, m_errorView);
        m_errorText->setObjectName(QStringLiteral("ordersErrorText"));
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        lay->addWidget(m_errorText);
        auto *retry = new QPushButton(QStringLiteral("Tekrar Dene"), m_errorView);
        retry->setObjectName(QStringLiteral("ordersRetry"));
        // Only starts the reload; the outcome reaches the screen through the listener on
        // ordersControllerProvider.
        connect(retry, &QPushButton::clicked, this, [this] {
            m_container.read(ordersControllerProvider)->refresh();
        });
        lay->addWidget(retry, 0, Qt::AlignHCenter);
        lay->addStretch(1);
    }
    m_listArea->addErrorView(m_errorView);

    {
        auto *box = new QWidget;
        auto *lay = new QVBoxLayout(box);
        m_emptyState = new KorvaneEmptyState(QStringLiteral("receipt"), QString(), QString(), box);
        auto *create = new QPushButton(QStringLiteral("Sipariş Oluştur"));
        create->setObjectName(QStringLiteral("emptyCreateOrder"));
        create->setProperty("kind", QStringLiteral("text"));
        connect(create, &QPushButton::clicked, this, &OrdersPage::createOrder);
        m_emptyState->addAction(create);
        lay->addWidget(m_emptyState, 0, Qt::AlignCenter);
        m_listArea->addEmptyView(QStringLiteral("ordersEmptyView"), box);
    }

    m_listContent = new QWidget;
    m_listColumn = new QVBoxLayout(m_listContent);
    m_listColumn->setContentsMargins(0, 0, 0, 12);
    m_listColumn->setSpacing(0);
    // The first callback tells whether another page may be asked for now, the second asks for it.
    m_listArea->addList(
            QStringLiteral("ordersList"),
            m_listContent,
            [this] { return canLoadMore(); },
            [this] { m_container.read(ordersControllerProvider)->loadNextPage(); });
    column->addWidget(m_listArea, 1);
    m_frame->setBody(body);

    m_fab = TabPageFrame::roundFloatingButton(
            QStringLiteral("newOrderFab"), QStringLiteral("Yeni sipariş"), QStringLiteral("add"));
    connect(m_fab, &QPushButton::clicked, this, &OrdersPage::createOrder);
    m_frame->setFloatingButton(m_fab);
    m_listArea->followWidthRules(this, m_newButton, m_fab, [this] { m_redraw.schedule(); });
}

QList<OrderCard *> OrdersPage::cards() const
{
    // The cards are not direct children of the list content but sit in each day's cell widget, so
    // this relies on findChildren searching all levels.
    return m_listContent->findChildren<OrderCard *>();
}

OrderCard *OrdersPage::card(const QString &orderId) const
{
    // Null for an order that has no card in the list.
    return m_cards.value(orderId);
}

QWidget *OrdersPage::filterArea() const
{
    return m_filterArea;
}

QWidget *OrdersPage::emptyView() const
{
    return m_listArea->emptyView();
}

QScrollArea *OrdersPage::listView() const
{
    return m_listArea->list();
}

bool OrdersPage::isGrid() const
{
    return m_listArea->isGrid();
}

// Reloads once when a sync cycle ends, by comparing the remembered state with the new one: syncing
// to any other status on an update reloads, idle to idle does not. An event other than Updated
// resets m_syncing without a reload and without reading the provider.
void OrdersPage::onSyncChanged(ProviderEvent event)
{
    const bool syncing = event == ProviderEvent::Updated
            && m_container.read(syncProvider)->state().status == SyncStatus::syncing;
    const bool ended = m_syncing && !syncing && event == ProviderEvent::Updated;
    m_syncing = syncing;
    if (ended)
        reloadAfterSyncCycle();
}

void OrdersPage::reloadAfterSyncCycle()
{
    refreshCounts();
    m_container.read(ordersControllerProvider)->refresh();
}

// Asks the controller for the counts and redraws the chips. A failure stays in here on purpose:
// finishBulk calls this inside the try of the bulk actions, and an exception passing through would
// report a finished action as failed.
void OrdersPage::refreshCounts()
{
    try {
        m_counts = m_container.read(ordersControllerProvider)->getStatusCounts();
    } catch (...) {
        // The counts shown stay; the next list change asks again.
        return;
    }
    showChips();
}

void OrdersPage::showChips()
{
    QList<PosFilterChipData> chips;
    for (const OrdersChipSpec &chip : kOrdersChips)
        chips << PosFilterChipData { QString::fromLatin1(chip.key),
                                     QString::fromUtf8(chip.label),
                                     int(m_counts.value(QString::fromLatin1(chip.key))),
                                     QColor(chip.color),
                                     {} };
    // The current filter goes along each time, so the chosen chip stays marked when only the
    // numbers change.
    m_chips->setChips(chips, m_statusFilter);
}

// Asks for new counts only when the state carries a value; the redraw is requested in every case,
// since loading and error states have views of their own.
void OrdersPage::onListChanged()
{
    // A page arriving while the list loads more changes no status's count.
    if (m_container.read(ordersControllerProvider)->state().hasValue()
        && !m_container.read(ordersLoadingMoreProvider)->state())
        refreshCounts();
    m_redraw.schedule();
}

// An empty list while the controller has no value, so callers need no check of their own.
QList<OrderEntity> OrdersPage::loadedOrders() const
{
    const auto orders = m_container.read(ordersControllerProvider)->ordersValueOrNull();
    return orders ? *orders : QList<OrderEntity>();
}

// Chooses the view from the controller's state, then draws the list. Orders already held win over
// loading and over an error, so a reload or a failed one leaves the list on screen; the loading
// and error views appear only when there is no value at all.
void OrdersPage::rebuildList()
{
    const auto controller = m_container.read(ordersControllerProvider);
    const auto &state = controller->state();
    const QList<OrderEntity> *orders = state.valueOrNull();
    // Shown for a load with nothing to look at yet. With an empty list that is loading again, the
    // bar runs above the empty view, because the checks below go on to showEmpty.
    m_topProgress->setVisible(state.isLoading() && (!orders || orders->isEmpty()));
    if (!orders && state.isLoading()) {
        m_listArea->showLoading();
        return;
    }
    if (!orders && state.hasError()) {
        m_errorText->setText(state.error().message);
        m_listArea->showError();
        return;
    }
    if (!orders || orders->isEmpty()) {
        // The old widgets stay in the hidden list column for now. With m_shownDays empty,
        // extendShownDays refuses the next list, and the full build then deletes them.
        m_cards.clear();
        m_dayHeaders.clear();
        m_shownDays.clear();
        m_emptyState->setTitle(m_statusFilter == QLatin1String("all")
                                       ? QStringLiteral("Henüz sipariş oluşturulmamış.")
                                       : QStringLiteral("Bu kategoride sipariş yok."));
        m_listArea->showEmpty(0.55);
        return;
    }

    // The page's rows carry their customers' names; every customer's is read only for an order
    // whose row could not name its customer.
    const bool unnamed = std::any_of(orders->begin(), orders->end(), [](const OrderEntity &order) {
        // A name of blanks counts as missing. An order without a customer id needs no lookup, as
        // its title does not depend on one.
        return !order.customerId.isEmpty()
                && order.customerName.value_or(QString()).trimmed().isEmpty();
    });
    const auto lookupHolder = unnamed ? m_container.read(customerLookupMapProvider) : nullptr;
    const QHash<QString, QString> *lookup = lookupHolder ? lookupHolder->valueOrNull() : nullptr;
    const bool lookupLoading = lookupHolder && lookupHolder->isLoading();
    const int columns = m_listArea->columnsFor(kGridCellMaxWidth);
    // Read once, so that the titles and the m_shownToday kept below agree even when midnight
    // passes during the redraw.
    const QDate today = Clock::instance().now().date();
    const QList<OrderDayGroup> groups = groupOrdersByDay(*orders, today);

    QScrollBar *scrollBar = m_listArea->list()->verticalScrollBar();
    // Setting a scroll bar's value clamps it to the range of that moment. With 900 kept and a
    // range that ends at 400 for now, the first restore gives 400; the one at the end, after the
    // range has grown back, gives 900.
    const int keep = scrollBar->value();
    {
        // While the cards are replaced the list is briefly short; a range seen then would read
        // as "scrolled to the end" and fetch another page on every redraw.
        const QSignalBlocker quietBar(scrollBar);
        m_listContent->setUpdatesEnabled(false);
        if (!extendShownDays(groups, lookup, lookupLoading, columns, today)) {
            // takeAt hands the layout item over to the caller, so both the item and its widget are
            // deleted here. Deleting a day's cell widget takes its grid and cards along, and the
            // old spinner goes in the same loop.
            while (QLayoutItem *item = m_listColumn->takeAt(0)) {
                if (QWidget *w = item->widget())
                    delete w;
                else if (QLayout *l = item->layout())
                    delete l;
                delete item;
            }
            // These still hold pointers to the widgets just deleted and must be emptied before
            // addDay fills them again.
            m_cards.clear();
            m_dayHeaders.clear();
            m_daySelectable.clear();
            m_shownDays.clear();
            for (int g = 0; g < groups.size(); ++g)
                addDay(g, groups[g], lookup, lookupLoading, columns);
            m_moreSpinner = ListPageArea::busyBar(QStringLiteral("loadingMore"), m_listContent);
            m_moreSpinner->setFixedSize(120, 4);
            m_listColumn->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);
            m_listColumn->addStretch(1);
            // The columns and the date this build was made for; extendShownDays compares them to
            // tell whether the cards can stay.
            m_shownColumns = columns;
            m_shownToday = today;
        }
        m_moreSpinner->setVisible(m_container.read(ordersLoadingMoreProvider)->state());
        m_listColumn->activate();
        m_listContent->setUpdatesEnabled(true);
        m_listArea->showList();
        // New cards and headers start unselected, so the selection is applied after they exist, on
        // both the extended and the rebuilt list.
        refreshSelection();
        scrollBar->setValue(keep);
    }
    // The scroll area would fit the list to its new height only on a later turn, after a paint
    // already asked for (the window's first one): that paint would press the day grids into the
    // old height, every card of them overlapping in view. Fitted now, the range it reports also
    // lets the list ask for the next page.
    QEvent fit(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_listArea->list(), &fit);
    // The place in the list, now that the list's range has come back.
    scrollBar->setValue(keep);
}

// Adds the cards of the orders after the shown ones when the shown days stand unchanged at the
// front of `groups` (same orders, same titles, laid out for the same columns and day); false
// when the list must be built anew.
bool OrdersPage::extendShownDays(const QList<OrderDayGroup> &groups,
                                 const QHash<QString, QString> *lookup,
                                 bool lookupLoading,
                                 int columns,
                                 const QDate &today)
{
    // Titles such as "Bugün" depend on the date and the cells on the column count, so a change of
    // either means a new build, as does a list with fewer days than shown.
    if (m_shownDays.isEmpty() || columns != m_shownColumns || today != m_shownToday
        || groups.size() < m_shownDays.size())
        return false;
    const qsizetype last = m_shownDays.size() - 1;
    // Everything is compared before anything is added. With days of 3 and 2 cards shown, groups of
    // 3, 4 and 1 orders pass: two cards join the second day and a third day follows. Groups of 4
    // and 2 fail, because the first day grew.
    for (qsizetype g = 0; g <= last; ++g) {
        const QList<OrderCard *> &shown = m_shownDays[g].cards;
        const OrderDayGroup &group = groups[g];
        // Only the last shown day can take more orders: an order joining an earlier day is not
        // an addition at the end.
        if (group.date != m_shownDays[g].date || group.orders.size() < shown.size()
            || (g < last && group.orders.size() != shown.size()))
            return false;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const OrderEntity &order = group.orders[i];
            // The title is compared as well, because an unchanged order can get a new one: "..."
            // turns into the customer's name once the lookup has loaded.
            if (!(shown[i]->order() == order)
                || shown[i]->title() != orderCardTitle(order, lookup, lookupLoading))
                return false;
        }
    }
    const OrderDayGroup &joined = groups[last];
    if (joined.orders.size() > m_shownDays[last].cards.size()) {
        for (qsizetype i = m_shownDays[last].cards.size(); i < joined.orders.size(); ++i)
            addCard(int(last), joined.orders[i], lookup, lookupLoading, columns);
        // The header's count and total and the ids its check box covers must include the added
        // orders.
        m_dayHeaders[last]->setGroup(joined);
        m_daySelectable[last] = joined.selectableIds();
    }
    for (qsizetype g = last + 1; g < groups.size(); ++g)
        addDay(int(g), groups[g], lookup, lookupLoading, columns);
    return true;
}

// A day's header and grid, as the day at `index` of the list (each day takes two places in the
// column, before the spinner and the stretch).
void OrdersPage::addDay(int index,
                        const OrderDayGroup &group,
                        const QHash<QString, QString> *lookup,
                        bool lookupLoading,
                        int columns)
{
    // The index is fixed in the connection. It stays right because days are only appended after
    // it, and a full build replaces the headers together with their connections.
    auto *header = new OrderDateGroupHeader(group, m_listContent);
    connect(header, &OrderDateGroupHeader::toggleRequested, this, [this, index] {
        toggleDay(index);
    });
    // Day 2 takes places 4 and 5. When the list is extended, inserting there pushes the spinner
    // and the stretch further down.
    m_listColumn->insertWidget(2 * index, header);
    m_dayHeaders << header;
    m_daySelectable << group.selectableIds();

    auto *cells = new QWidget(m_listContent);
    auto *grid = new QGridLayout(cells);
    grid->setContentsMargins(0, 8, 0, 12);
    grid->setSpacing(ListPageArea::kTileSpacing);
    // Equal stretch for every column, used or not, so a single card in a three-column day is as
    // wide as the cards of a full row.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    m_listColumn->insertWidget(2 * index + 1, cells);
    // Shown now rather than on the layout's next turn, so that the list's height counts them
    // when the scroll area fits the list.
    header->show();
    cells->show();
    // Must come before the cards: addCard looks the day up by index and takes its grid from this
    // entry.
    m_shownDays.append({ group.date, grid, {} });
    for (const OrderEntity &order : group.orders)
        addCard(index, order, lookup, lookupLoading, columns);
}

void OrdersPage::addCard(int dayIndex,
                         const OrderEntity &order,
                         const QHash<QString, QString> *lookup,
                         bool lookupLoading,
                         int columns)
{
    ShownDay &day = m_shownDays[dayIndex];
    auto *card = new OrderCard(
            order, orderCardTitle(order, lookup, lookupLoading), day.grid->parentWidget());
    // The connections keep the id and not the card, and the handlers look up what they need by it.
    const QString id = order.id;
    connect(card, &OrderCard::openRequested, this, [this, id] { openOrder(id); });
    connect(card, &OrderCard::selectionToggled, this, [this, id](bool selected) {
        setCardSelected(id, selected);
    });
    connect(card, &OrderCard::longPressed, this, [this, id] { startSelectionWith(id); });
    // The number of cards before this one gives the cell: with 3 columns, the fifth card (at = 4)
    // goes to row 1, column 1. This also lets a later page continue a half-filled row.
    const int at = int(day.cards.size());
    day.grid->addWidget(card, at / columns, at % columns);
    card->show();
    day.cards << card;
    m_cards.insert(id, card);
}

// Copies the selection from m_selectionMode and m_selected to the widgets. m_dayHeaders and
// m_daySelectable run in parallel, one entry per day.
void OrdersPage::refreshSelection()
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setSelectionState(m_selectionMode, m_selected.contains(it.key()));
    for (int g = 0; g < m_dayHeaders.size(); ++g) {
        const QStringList &ids = m_daySelectable.at(g);
        // A day without selectable orders does not count as fully selected.
        bool all = !ids.isEmpty();
        for (const QString &id : ids)
            all = all && m_selected.contains(id);
        m_dayHeaders[g]->setAllSelected(all);
    }
    m_bar->setSelectedCount(int(m_selected.size()));
    m_bar->setVisible(m_selectionMode && !m_selected.isEmpty());
}

// Lets the scanner take input only while the page is visible, no overlay covers its window and the
// current route begins with the orders path.
bool OrdersPage::canTakeScan() const
{
    if (!isVisible() || HostOverlay::coversWindowOf(this))
        return false;
    try {
        return m_container.read(routerProvider)->current().state.path.startsWith(AppRoutes::orders);
    } catch (...) {
        // If the route cannot be read, being visible and uncovered is enough.
        return true;
    }
}

void OrdersPage::handleScan(const QString &text)
{
    const QString query = orderScanSearchQuery(text);
    // A typed search still waiting for its pause would otherwise run after the scan and replace
    // its result.
    m_search.cancel();
    m_frame->setSearchOpen(true);
    {
        // With the field's signals blocked, the text set here cannot come back as typing and start
        // a second, delayed search.
        const QSignalBlocker block(m_frame->searchField());
        m_frame->searchField()->setText(query);
    }
    m_container.read(ordersControllerProvider)->applySearch(query);
    refreshCounts();
}

// Refuses while a page is being loaded, so scrolling at the end of the list does not ask for the
// next page twice.
bool OrdersPage::canLoadMore() const
{
    return m_container.read(ordersControllerProvider)->hasMorePages()
            && !m_container.read(ordersLoadingMoreProvider)->state();
}

void OrdersPage::chooseStatus(const QString &key)
{
    // Set before showChips, which marks the chip from this value. The new counts follow when the
    // filtered list arrives.
    m_statusFilter = key;
    showChips();
    m_container.read(ordersControllerProvider)->applyFilter(key);
}

// Adds an id only when it is absent, so that the size of m_selected is the number of selected
// orders shown in the bar.
void OrdersPage::setCardSelected(const QString &id, bool selected)
{
    if (selected && !m_selected.contains(id))
        m_selected << id;
    else if (!selected)
        m_selected.removeAll(id);
    refreshSelection();
}

// Begins selection mode with the long-pressed card. An order that cannot be selected, or one whose
// card is no longer listed, leaves everything as it was.
void OrdersPage::startSelectionWith(const QString &id)
{
    const OrderCard *card = m_cards.value(id);
    if (!card || !card->isSelectable())
        return;
    m_selectionMode = true;
    if (!m_selected.contains(id))
        m_selected << id;
    refreshSelection();
}

// Selects the whole day, or clears it when it is already fully selected. With A and B in the day
// and A selected, the first press adds B and the second removes both.
void OrdersPage::toggleDay(int groupIndex)
{
    if (groupIndex < 0 || groupIndex >= m_daySelectable.size())
        return;
    const QStringList ids = m_daySelectable.at(groupIndex);
    bool all = !ids.isEmpty();
    for (const QString &id : ids)
        all = all && m_selected.contains(id);
    if (all) {
        for (const QString &id : ids)
            m_selected.removeAll(id);
        // Orders of other days may still be selected, and then the mode goes on.
        if (m_selected.isEmpty())
            m_selectionMode = false;
    } else {
        for (const QString &id : ids)
            if (!m_selected.contains(id))
                m_selected << id;
        m_selectionMode = true;
    }
    refreshSelection();
}

// Covers the selectable orders loaded so far, not the pages still to come. If all of them are
// already selected it clears the whole selection and leaves the mode; with nothing selectable the
// selection stays as it is.
void OrdersPage::selectAll()
{
    QStringList ids;
    for (const OrderEntity &order : loadedOrders())
        if (isSelectableOrder(order))
            ids << order.id;
    bool all = !ids.isEmpty();
    for (const QString &id : ids)
        all = all && m_selected.contains(id);
    if (all) {
        m_selected.clear();
        m_selectionMode = false;
    } else if (!ids.isEmpty()) {
        for (const QString &id : ids)
            if (!m_selected.contains(id))
                m_selected << id;
        m_selectionMode = true;
    }
    refreshSelection();
}

void OrdersPage::clearSelection()
{
    m_selectionMode = false;
    m_selected.clear();
    refreshSelection();
}

void OrdersPage::openOrder(const QString &id)
{
    const QPointer<OrdersPage> self(this);
    // The lambda captures nothing and gets the page and the id as parameters, which are copied
    // into the coroutine. Captures would belong to the temporary lambda, which is gone at the end
    // of this statement while the coroutine may still be waiting.
    runDetached(
            [](QPointer<OrdersPage> page, QString orderId) -> QCoro::Task<> {
                co_await page->m_openers.openOrder(page, orderId);
                // The page may have been destroyed while the details were open.
                if (page)
                    page->refreshCounts();
            }(self, id),
            QStringLiteral("OrdersPage.openOrder"));
}

void OrdersPage::createOrder()
{
    runDetached(m_openers.createOrder(this), QStringLiteral("OrdersPage.createOrder"));
}

// Not a coroutine itself: it puts the texts together and hands back the task of runBulk. The
// action may use `this` because runBulk calls it only after checking that the page still exists.
QCoro::Task<> OrdersPage::bulkDelete()
{
    const QString count = QString::number(m_selected.size());
    return runBulk(
            QStringLiteral("Toplu Sipariş Silme"),
            QStringLiteral("Seçilen ") + count
                    + QStringLiteral(" siparişi kalıcı olarak silmek istediğinizden emin "
                                     "misiniz?\n\n⚠️ Bu işlem geri alınamaz!\n⚠️ Teslim "
                                     "edilmiş siparişler korunur ve silinmez."),
            QStringLiteral("Kalıcı Olarak Sil"),
            [this](const QStringList &ids) {
                return m_container.read(ordersControllerProvider)->bulkDeleteOrders(ids);
            },
            QStringLiteral(" sipariş başarıyla silindi."),
            QStringLiteral("Siparişler silinemedi: "),
            QStringLiteral("orders_page_bulk_delete"));
}

QCoro::Task<> OrdersPage::bulkCancel()
{
    const QString count = QString::number(m_selected.size());
    return runBulk(
            QStringLiteral("Toplu Sipariş İptali"),
            QStringLiteral("Seçilen ") + count
                    + QStringLiteral(" siparişi iptal etmek istiyor musunuz?\n\n• Ayrılan "
                                     "stok miktarları otomatik olarak iade edilecektir.\n• "
                                     "Teslim edilmiş siparişler iptal edilemez ve korunur."),
            QStringLiteral("İptal Et"),
            [this](const QStringList &ids) {
                return m_container.read(ordersControllerProvider)->bulkCancelOrders(ids);
            },
            QStringLiteral(" sipariş başarıyla iptal edildi."),
            QStringLiteral("Siparişler iptal edilemedi: "),
            QStringLiteral("orders_page_bulk_cancel"));
}

// Confirms, runs the action on the selected ids and reports the outcome. The parameters are taken
// by value because the coroutine waits for the dialog, long after the caller's temporaries are
// gone. With nothing selected it ends before any dialog opens.
QCoro::Task<> OrdersPage::runBulk(QString title,
                                  QString message,
                                  QString confirmLabel,
                                  std::function<int(const QStringList &)> action,
                                  QString successSuffix,
                                  QString failurePrefix,
                                  QString logContext)
{
    if (m_selected.isEmpty())
        co_return;
    const QPointer<OrdersPage> self(this);
    auto *dialog = new ConfirmDialog(this,
                                     { .title = title,
                                       .message = message,
                                       .confirmLabel = confirmLabel,
                                       .cancelLabel = QStringLiteral("Vazgeç"),
                                       .icon = QStringLiteral("warning") });
    dialog->setObjectName(QStringLiteral("bulkConfirm"));
    const int answer = co_await openOverlay(dialog);
    // The page is checked first, since everything below uses its members; any answer but Accepted
    // leaves the orders and the selection alone.
    if (!self || answer != HostOverlay::Accepted)
        co_return;
    try {
        const int changed = action(m_selected);
        finishBulk(changed, successSuffix, std::chrono::milliseconds(4000));
    } catch (...) {
        failBulk(std::current_exception(), failurePrefix, logContext);
    }
}

// Applies the status at once, without a confirmation. It contains no wait, so unlike runBulk it
// needs no guard for the page.
QCoro::Task<> OrdersPage::bulkChangeStatus(QString status)
{
    if (m_selected.isEmpty())
        co_return;
    try {
        const int changed
                = m_container.read(ordersControllerProvider)->bulkUpdateStatus(m_selected, status);
        finishBulk(
                changed, QStringLiteral(" sipariş durumu güncellendi."), std::chrono::seconds(2));
    } catch (...) {
        failBulk(std::current_exception(),
                 QStringLiteral("Durum güncellenemedi: "),
                 QStringLiteral("orders_page_bulk_direct_status"));
    }
}

// The suffix brings its own leading space: 3 changed orders give "3 sipariş başarıyla silindi."
// The selection is dropped here, on success only.
void OrdersPage::finishBulk(int changed,
                            const QString &successSuffix,
                            std::chrono::milliseconds duration)
{
    ordersPageNotify(QString::number(changed) + successSuffix, AppColors::primary, duration);
    clearSelection();
    refreshCounts();
}

// Logs the error under the action's context and shows its message behind the prefix. The selection
// is left in place, so the same orders can be tried again.
void OrdersPage::failBulk(const std::exception_ptr &error,
                          const QString &prefix,
                          const QString &context)
{
    TelemetryService::instance().logError(ErrorInfo::from(error), QString(), context);
    ordersPageNotify(prefix + exceptionMessage(error), AppColors::error);
}

} // namespace korvane
