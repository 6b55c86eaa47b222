/*
 * Shows the dashboard's state as one of three pages of a stack: a spinner, an error with a retry
 * button, or the panels. render() reads dashboardProvider and picks the page; the constructor, the
 * provider's listener and refresh() all lead to it. The data on show is kept in m_shown, so that a
 * switch of the feed's tab or a new arrangement can redraw without asking the provider again. The
 * stack's width decides between the wide and the narrow arrangement, and arrange() moves the same
 * panels from one to the other. Dialogs open through replaceable functions in m_openers, while
 * page changes go through the router.
 */
#include "presentation/pages/home/home_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/customers/fast_collection_bottom_sheet.h"
#include "presentation/pages/home/home_cards.h"
#include "presentation/pages/home/home_feed.h"
#include "presentation/pages/home/home_metrics.h"
#include "presentation/pages/orders/order_details_page.h"
#include "presentation/pages/orders/scan_to_open_dialog.h"
#include "presentation/pages/tab_page_frame.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/permission_access.h"
#include "presentation/widgets/pos_page_layout.h"
#include "presentation/widgets/pull_to_refresh.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/sync/realtime_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kHomePanelGap = 16;

// `text` broken into at most two lines of `width`, the second cut with an ellipsis.
QString homePageTwoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, as it is what decides
        // where the line ends.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                        width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(u'\n');
}

// The scroll area takes ownership of the content but has no parent itself, so the caller has to
// hand it to one. The content follows the width of the viewport and therefore scrolls only
// vertically.
QScrollArea *homePageScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// --- error panel -----------------------------------------------------------------------------

DashboardError::DashboardError(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardError"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    m_box = new QWidget(this);
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Together with the stretch at the end this keeps the icon, texts and button in the middle of
    // the box, however high resizeEvent() makes it.
    column->addStretch(1);
    auto *icon = new QLabel(m_box);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), AppColors::error, 56, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = KitText::label(QStringLiteral("Ana sayfa verileri alınamadı"),
                                 KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                 AppColors::ink, m_box);
    title->setObjectName(QStringLiteral("dashboardErrorTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_text = KitText::label({}, KitText::font(AppTextStyle::bodyMedium), AppColors::muted, m_box);
    m_text->setObjectName(QStringLiteral("dashboardErrorText"));
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);
    column->addSpacing(4);
    m_retry = new QPushButton(QStringLiteral("Tekrar Dene"), m_box);
    m_retry->setObjectName(QStringLiteral("dashboardRetry"));
    m_retry->setIcon(KitIcon::icon(QStringLiteral("refresh"), Qt::white, 18));
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, &DashboardError::retryRequested);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    outer->addWidget(m_box, 0, Qt::AlignVCenter);
}

void DashboardError::setMessage(const QString &message)
{
    m_message = message;
    fitMessage();
}

void DashboardError::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box is 70 % of the screen's height, the panel scrolls when that is more than it has.
    const int boxHeight = int(window()->height() * 0.7);
    // Setting a minimum height starts a new layout, which can resize the panel again, so it is
    // done only when the value differs. A window 1000 high gives a box of 700.
    if (m_box->minimumHeight() != boxHeight)
        m_box->setMinimumHeight(boxHeight);
    fitMessage();
}

// Breaks the text anew from the unbroken m_message, because the label holds only the shortened
// form for the previous width. The tooltip carries the full text.
void DashboardError::fitMessage()
{
    // The 48 are the outer layout's two side margins. A panel 400 wide gives lines of 352, one of
    // 1000 stops at 560, and a very narrow one still gets 80.
    const int width = std::max(80, std::min(this->width() - 48, 560));
    m_text->setText(homePageTwoLines(m_message, m_text->font(), width));
    m_text->setToolTip(m_message);
}

// --- page ------------------------------------------------------------------------------------

HomePage::Openers HomePage::defaultOpeners(Container &container)
{
    // The functions hold the container weakly, so one called after the container is gone does
    // nothing.
    QPointer<Container> box = &container;
    Openers openers;
    // The id comes by value because a coroutine outlives the call that starts it: a reference
    // could dangle by the time the dialog is done with it.
    openers.openOrder = [box](QWidget *host, QString orderId) -> QCoro::Task<> {
        if (box)
            co_await OrderDetailsPage::show(host, *box, std::move(orderId));
    };
    openers.openScanner = [box](QWidget *host) -> QCoro::Task<> {
        if (box)
            co_await ScanToOpenDialog::show(host, *box);
    };
    openers.openCollection = [box](QWidget *host) {
        if (box)
            FastCollectionBottomSheet::show(host, *box);
    };
    return openers;
}

HomePage::HomePage(Container &container, QWidget *parent)
    : HomePage(container, defaultOpeners(container), parent)
{ }

// The order of the steps matters: the panels must exist before the event filter and arrange() use
// them, and the floating button and all three stack pages before the first render() or resize.
HomePage::HomePage(Container &container, Openers openers, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_openers(std::move(openers))
{
    setObjectName(QStringLiteral("homePage"));
    m_frame = TabPageFrame::fill(this, QStringLiteral("Ana Sayfa"));
    m_frame->header()->setSearchOffered(false);
    TabPageFrame::offerSettings(m_frame, m_container);
    connect(m_frame, &PosPageLayout::settingsRequested, this, [this] {
        push(AppRoutes::settings);
    });

    // Shared by the header button and the floating one. An opener left empty turns the click into
    // a no-op.
    const auto openScanner = [this] {
        if (m_openers.openScanner)
            runDetached(m_openers.openScanner(this), QStringLiteral("HomePage.scanner"));
    };
    m_scan = new QToolButton(m_frame);
    m_scan->setObjectName(QStringLiteral("homeScanButton"));
    m_scan->setAutoRaise(true);
    m_scan->setIconSize(QSize(22, 22));
    m_scan->setIcon(KitIcon::icon(QStringLiteral("barcode_scan"), AppColors::muted, 22));
    m_scan->setToolTip(QStringLiteral("Sipariş / Satış QR & Barkod Oku"));
    connect(m_scan, &QToolButton::clicked, this, openScanner);
    m_frame->addHeaderAction(m_scan);
    m_frame->setShowRefresh(true, [this] { refresh(); });
    TabPageFrame::showSyncStatus(m_frame, m_container);
    // The connection status is an extra: if its provider cannot be read, the page logs that and is
    // built without it.
    try {
        m_frame->showRealtimeStatus(m_container.read(connectionStateProvider));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Realtime status not shown:" << error.what();
    }

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("homeBody"));
    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("homeLoading"));
    {
        auto *center = new QVBoxLayout(m_loading);
        center->addWidget(new CircularProgress(AppColors::primary, 36, m_loading), 0, Qt::AlignCenter);
    }
    m_stack->addWidget(m_loading);

    m_error = new DashboardError;
    connect(m_error, &DashboardError::retryRequested, this, &HomePage::refresh);
    m_errorArea = homePageScroll(m_error);
    m_errorArea->setObjectName(QStringLiteral("homeErrorArea"));
    m_stack->addWidget(m_errorArea);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("homeContent"));
    m_column = new QVBoxLayout(m_content);
    // Spacing is off because the gaps are set by hand. The column holds the metrics at index 0, a
    // gap at 1 and the stretch last; arrange() counts on this when it inserts the panels at index
    // 2.
    m_column->setSpacing(0);
    m_metrics = new HeroExecutiveMetrics(m_content);
    m_column->addWidget(m_metrics);
    m_column->addSpacing(kHomePanelGap);
    m_column->addStretch(1);
    m_pipeline = new OrderPipelineCard(m_content);
    connect(m_pipeline, &OrderPipelineCard::locationRequested, this, &HomePage::go);
    m_banner = new CriticalStockBanner(m_content);
    connect(m_banner, &QAbstractButton::clicked, this, [this] { go(AppRoutes::products); });
    m_utilities = new QuickUtilitiesCard(m_content);
    connect(m_utilities, &QuickUtilitiesCard::utilityRequested, this, &HomePage::openUtility);
    m_feed = new OperationsFeed(m_content);
    connect(m_feed, &OperationsFeed::tabRequested, this, [this](int tab) {
        // The tab is remembered even while there is no data, so that the next showData() fills the
        // feed for the tab the user chose.
        m_feedTab = tab;
        if (m_shown)
            m_feed->setContent(m_feedTab, m_shown->recentOrders, m_shown->recentSales);
    });
    connect(m_feed, &OperationsFeed::orderRequested, this, [this](const QString &id) {
        if (m_openers.openOrder)
            runDetached(m_openers.openOrder(this, id), QStringLiteral("HomePage.order"));
    });
    connect(m_feed, &OperationsFeed::saleRequested, this,
            [this](const QString &id) { push(AppRoutes::saleDetail(id)); });
    m_topProducts = new TopProductsCard(m_content);
    m_categories = new CategoryCard(m_content);
    m_scroll = homePageScroll(m_content);
    m_scroll->setObjectName(QStringLiteral("homeDashboard"));
    // The gesture's part ends with the invalidation; the figures stay until the new ones arrive.
    connect(new PullToRefresh(m_scroll), &PullToRefresh::pulled, this, &HomePage::refresh);
    m_stack->addWidget(m_scroll);
    m_stack->installEventFilter(this);
    m_frame->setBody(m_stack);
    // Gives the panels a home before the first resize tells the real width. Without data yet, the
    // metrics show zeros.
    arrange(false);

    m_fab = new QPushButton(QStringLiteral("QR / Barkod Oku"));
    m_fab->setObjectName(QStringLiteral("homeScanFab"));
    m_fab->setIcon(KitIcon::icon(QStringLiteral("barcode_scan"), Qt::white, 20));
    m_fab->setIconSize(QSize(20, 20));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(QStringLiteral("QPushButton { border-radius: 24px; padding: 0px 20px;"
                                        " min-height: 48px; max-height: 48px; }"));
    KitPainting::addShadow(m_fab, 12, 4, 0.25);
    connect(m_fab, &QPushButton::clicked, this, openScanner);
    m_frame->setFloatingButton(m_fab);

    m_container.listen(dashboardProvider, this, [this] {
        // An invalidation is told while the container still disposes; read once it is done.
        QTimer::singleShot(0, this, &HomePage::render);
    });
    render();
}

// Derived from the page the stack shows, so there is no second state to keep in step; whatever is
// neither error nor dashboard counts as loading.
HomePage::View HomePage::view() const
{
    if (m_stack->currentWidget() == m_errorArea)
        return View::error;
    if (m_stack->currentWidget() == m_scroll)
        return View::dashboard;
    return View::loading;
}

// Waits one turn of the event loop between invalidating and reading, as the listener does. Both
// may call render() for the same refresh, which merely shows the same state twice. The page is the
// timer's context, so a page destroyed in the meantime is not called.
void HomePage::refresh()
{
    m_container.invalidate(dashboardProvider);
    // Nothing had read it yet (or its build failed): read it, which computes it.
    QTimer::singleShot(0, this, &HomePage::render);
}

void HomePage::render()
{
    // Keeps the notifier alive for as long as the reference to its state is in use below.
    std::shared_ptr<DashboardNotifier> holder;
    try {
        holder = m_container.read(dashboardProvider);
    } catch (const std::exception &error) {
        // A failed read and a state that reports an error end on the same page. Here and in the
        // other branches without a value m_shown is cleared, so that arrange() and the feed's tabs
        // do not bring back old figures.
        m_shown.reset();
        m_error->setMessage(QString::fromUtf8(error.what()));
        m_stack->setCurrentWidget(m_errorArea);
        return;
    }
    const AsyncValue<DashboardData> &state = holder->state();
    if (state.status() == AsyncValue<DashboardData>::Status::Error) {
        m_shown.reset();
        m_error->setMessage(state.error().message);
        // An error is tested before the value and so wins over it. After that hasValue() is asked
        // rather than the loading status, so a reload that still carries the former figures leaves
        // them on screen instead of the spinner.
        m_stack->setCurrentWidget(m_errorArea);
    } else if (state.hasValue()) {
        showData(state.value());
        m_stack->setCurrentWidget(m_scroll);
    } else {
        m_shown.reset();
        m_stack->setCurrentWidget(m_loading);
    }
}

void HomePage::showData(const DashboardData &data)
{
    m_shown = data;
    m_metrics->setData(data.summary, data.orderSummary, m_wide);
    m_pipeline->setSummary(data.orderSummary);
    m_banner->setCount(int(data.lowStockProducts.size()));
    // The banner is on show only while some product is low on stock; arrange() has to apply the
    // same condition.
    m_banner->setVisible(!data.lowStockProducts.isEmpty());
    m_feed->setContent(m_feedTab, data.recentOrders, data.recentSales);
    m_topProducts->setProducts(data.topProducts);
    m_categories->setShares(data.categoryShares);
}

// Rebuilds the containers around the panels when the mode changes, and returns at once when it
// does not, so it can be called on every resize.
void HomePage::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_wide = wide;
    const QList<QWidget *> panels { m_pipeline, m_banner, m_utilities,
                                    m_feed,     m_topProducts, m_categories };
    // The panels outlive the containers of the previous arrangement.
    for (QWidget *panel : panels)
        panel->setParent(m_content);
    delete m_arranged;
    m_arranged = new QWidget(m_content);
    m_arranged->setObjectName(wide ? QStringLiteral("homeWide") : QStringLiteral("homeNarrow"));
    const auto column = [](QWidget *owner) {
        auto *layout = new QVBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kHomePanelGap);
        return layout;
    };
    if (wide) {
        auto *row = new QHBoxLayout(m_arranged);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(20);
        auto *left = new QWidget(m_arranged);
        left->setObjectName(QStringLiteral("homeLeftColumn"));
        auto *right = new QWidget(m_arranged);
        right->setObjectName(QStringLiteral("homeRightColumn"));
        // With their hinted widths ignored, the two sides share the row strictly by their stretch
        // of 60 to 40. A content width of 1256 leaves 1256 - 2 * 28 - 20 = 1180, hence 708 and
        // 472.
        for (QWidget *side : { left, right })
            side->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QVBoxLayout *leftColumn = column(left);
        leftColumn->addWidget(m_feed);
        auto *halves = new QHBoxLayout;
        halves->setSpacing(kHomePanelGap);
        // Makes both halves equally wide whatever they contain. The policy stays on the panel when
        // it moves, which is why the narrow branch sets it back.
        m_topProducts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_categories->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        halves->addWidget(m_topProducts, 1, Qt::AlignTop);
        halves->addWidget(m_categories, 1, Qt::AlignTop);
        leftColumn->addLayout(halves);
        leftColumn->addStretch(1);
        QVBoxLayout *rightColumn = column(right);
        rightColumn->addWidget(m_pipeline);
        rightColumn->addWidget(m_banner);
        rightColumn->addWidget(m_utilities);
        rightColumn->addStretch(1);
        row->addWidget(left, 60, Qt::AlignTop);
        row->addWidget(right, 40, Qt::AlignTop);
    } else {
        m_topProducts->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_categories->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QVBoxLayout *all = column(m_arranged);
        for (QWidget *panel : panels)
            all->addWidget(panel);
    }
    // Index 2 lies between the gap below the metrics and the stretch; deleting the old container
    // has already taken its entry out of the column.
    m_column->insertWidget(2, m_arranged);
    const int side = wide ? 28 : 16;
    m_column->setContentsMargins(side, 16, side, 96);
    // setParent() hides a widget, so the panels need to be shown again. The banner is left out
    // because its visibility depends on the stock.
    for (QWidget *panel : panels)
        if (panel != m_banner)
            panel->show();
    m_banner->setVisible(m_shown && !m_shown->lowStockProducts.isEmpty());
    // The metrics take the wide flag only along with the figures, so these are handed over again
    // to make them rearrange.
    if (m_shown)
        m_metrics->setData(m_shown->summary, m_shown->orderSummary, m_wide);
    else
        m_metrics->setData({}, {}, m_wide);
}

// Watches the stack rather than the page, since it is the width left for the body that counts. The
// event is passed on, so the stack still handles its own resize.
bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stack && event->type() == QEvent::Resize)
        arrange(static_cast<QResizeEvent *>(event)->size().width() >= kWideFrom);
    return QWidget::eventFilter(watched, event);
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateFloatingButton();
}

void HomePage::updateFloatingButton()
{
    // Goes by the window's width, not the page's, and is evaluated again at each resize of the
    // page.
    m_fab->setVisible(window()->width() < kFloatingButtonBelow);
}

void HomePage::openUtility(HomeUtility utility)
{
    switch (utility) {
    case HomeUtility::scan:
        if (m_openers.openScanner)
            runDetached(m_openers.openScanner(this), QStringLiteral("HomePage.scanner"));
        break;
    case HomeUtility::collection:
        if (m_openers.openCollection)
            m_openers.openCollection(this);
        break;
    case HomeUtility::hardware:
        push(AppRoutes::hardware);
        break;
    case HomeUtility::reports:
        PermissionAccess::requirePermissionAccess(
                this, *m_container.read(currentUserProvider), Permission::reportsView,
                QStringLiteral("Raporlar Yetkisi"),
                [this](const QString &, const QString &) { push(AppRoutes::reports); });
        break;
    case HomeUtility::customers:
        go(AppRoutes::customers);
        break;
    }
}

// Used for the orders, products and customers pages, while push() takes the settings, hardware,
// reports and single sales. Both read the router anew at each call instead of keeping it.
void HomePage::go(const QString &location)
{
    m_container.read(routerProvider)->go(location);
}

void HomePage::push(const QString &location)
{
    m_container.read(routerProvider)->push(location);
}

} // namespace korvane
