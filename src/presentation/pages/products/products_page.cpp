/*
 * Builds the products tab and keeps it in step with the catalogue providers and the shelf label
 * controller. Provider changes enter through scheduleRefresh; refresh picks the list state, fills
 * the model and finishes with updateChrome, which sets whatever depends on window width, tab,
 * label mode or category. Mouse events pass eventFilter before the list view sees them, so a long
 * press or a tap on a card's control is already known when onCardClicked runs. Dialogs, label
 * printing and price changes are detached coroutines, which must expect the page to be gone when
 * they resume.
 */
#include "presentation/pages/products/products_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/permission_guard.h"
#include "domain/services/telemetry_service.h"
#include "platform/async/async.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/products/category_filter_sheet.h"
#include "presentation/pages/products/product_card_delegate.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/pages/products/products_summary_bar.h"
#include "presentation/pages/products/quick_price_dialog.h"
#include "presentation/pages/tab_page_frame.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/paged_list_controller.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/printing/shelf_label_controller.h"
#include "providers/settings/settings_providers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

constexpr int kLongPressMs = 500;
const QString kPriceActionLabel = QStringLiteral("Ürün Fiyatı Düzenleme");

// Six grey rows (a square and two bars) while the first page loads.
class PlaceholderRows final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor grey(0xE7, 0xEB, 0xE8);
        // Rows repeat every 72 pixels: the first square starts at 12, the sixth at 372 and ends at
        // 420. The bars take 45 and 25 percent of the width, so they follow a resize.
        for (int i = 0; i < 6; ++i) {
            const int top = 12 + i * 72;
            painter.setPen(Qt::NoPen);
            KitPainting::roundedBox(painter, QRectF(16, top, 48, 48), 8, grey);
            KitPainting::roundedBox(painter, QRectF(80, top + 8, width() * 0.45, 12), 4, grey);
            KitPainting::roundedBox(painter, QRectF(80, top + 30, width() * 0.25, 10), 4, grey);
        }
    }
};

QIcon filterIcon(bool active)
{
    // Green with a small dot while a category is chosen, grey without.
    const QColor colour = active ? AppColors::primary : AppColors::muted;
    QIcon icon;
    for (const qreal dpr : { 1.0, 2.0 }) {
        QPixmap pixmap = KitIcon::pixmap(QStringLiteral("filter"), colour, 22, dpr).copy();
        // The ratio is set before a painter opens on the pixmap, so the dot is placed in the
        // icon's 22 logical pixels at both densities; at 2.0 its 7 units cover 14 real pixels.
        pixmap.setDevicePixelRatio(dpr);
        if (active) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(AppColors::surface, 1.5));
            painter.setBrush(AppColors::error);
            painter.drawEllipse(QRectF(15, 0.5, 7, 7));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A message in the notification strip; it may outlive the page that asked for it.
void notify(const QString &text, const QColor &background, int ms)
{
    AppNotification notification;
    notification.text = text;
    // An invalid colour leaves the notification's default background in place; showNotice relies
    // on this for messages that are no error.
    if (background.isValid())
        notification.backgroundColor = background;
    notification.duration = std::chrono::milliseconds(ms);
    AppNotificationHost::show(std::move(notification));
}

QToolButton *headerButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Widgets, timers and the scanner all exist before the providers are listened to, because refresh
// and updateChrome use the members without null checks. A widget that either of them touches must
// therefore be created above the listen loop.
ProductsPage::ProductsPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_labels(std::make_unique<ShelfLabelController>(container))
{
    connect(m_labels.get(), &StateNotifierBase::changed, this, [this] { updateChrome(); });
    m_frame = TabPageFrame::fill(this, QStringLiteral("Ürünler"));
    m_frame->setSearchHint(QStringLiteral("Ürün adı veya açıklama ara..."));
    TabPageFrame::offerSettings(m_frame, m_container);
    connect(m_frame, &PosPageLayout::settingsRequested, this, &ProductsPage::settingsRequested);

    buildHeaderActions();
    TabPageFrame::showSyncStatus(m_frame, m_container);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    column->addWidget(buildTabStrip());
    m_tabs = new QStackedWidget(body);
    // The pages' places in the stack are the values of m_tab: 0 for products, 1 for warehouses.
    // The second page is an empty placeholder until setWarehousesView replaces it.
    m_tabs->addWidget(buildProductsTab());
    m_warehouses = new QWidget;
    m_tabs->addWidget(m_warehouses);
    column->addWidget(m_tabs, 1);
    m_frame->setBody(body);

    // A rounded square, not the round button of the other list tabs: its icon and task change with
    // label mode.
    m_fab = new QPushButton;
    m_fab->setIconSize(QSize(26, 26));
    // The theme's button sizes are style sheet rules, which win over a fixed size set in code.
    m_fab->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 0px;"
                                        " min-width: 56px; max-width: 56px;"
                                        " min-height: 56px; max-height: 56px; }"));
    KitPainting::addShadow(m_fab, 12, 4, 0.25);
    m_frame->setFloatingButton(m_fab);
    // This makes the same choice as the header's primary button. updateChrome shows one or the
    // other by window width, so a change to one handler belongs in both.
    connect(m_fab, &QPushButton::clicked, this, [this] {
        if (isLabelMode())
            runDetached(queueShelfLabels(), QStringLiteral("ProductsPage.queueShelfLabels"));
        else
            Q_EMIT newProductRequested();
    });

    // The event loop's timer, not a TimerSource: the tab is built without one, and its tests wait
    // the pause out.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchPauseMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        applySearch(m_frame->searchField()->text());
    });
    // Starting a running timer begins its interval again, so the search is applied once typing has
    // paused for kSearchPauseMs, not at each key.
    connect(m_frame, &PosPageLayout::searchTextEdited, this, [this] { m_searchTimer->start(); });
    connect(m_frame, &PosPageLayout::searchToggleRequested, this, [this](bool open) {
        m_frame->setSearchOpen(open);
    });
    {
        // The search text lives in its provider, so it is back when the tab is shown again.
        const QSignalBlocker block(m_frame->searchField());
        // The field's signals are blocked meanwhile, so putting the text back does not pass for
        // typing.
        m_frame->searchField()->setText(m_container.read(productSearchQueryProvider)->state());
    }

    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(kLongPressMs);
    // The flag is set before the action so that eventFilter swallows the release that follows.
    // Otherwise that release would click the same card, now in label mode, and toggle its
    // selection straight back.
    connect(m_longPressTimer, &QTimer::timeout, this, [this] {
        m_longPressFired = true;
        onLongPress(m_pressed);
    });

    // The scanner asks this gate through the page, so visibility, overlays and m_scanGate are
    // judged at the time of the question and not when the page is built.
    m_scanner = new KeyboardWedgeScanner(this, [this] { return canHandleBarcodeScan(); });
    connect(m_scanner, &KeyboardWedgeScanner::scanned, this, [this](const QString &code) {
        onBarcodeScanned(code);
    });

    // The sales controller is among these because refresh may show its list in place of the page's
    // own. Passing `this` ties each listener to the page.
    for (const ProviderBase *p :
         std::initializer_list<const ProviderBase *> { &productsControllerProvider,
                                                       &salesProductsControllerProvider,
                                                       &productLoadingMoreProvider,
                                                       &productInventorySummaryProvider,
                                                       &productCategoryFilterProvider,
                                                       &productSearchQueryProvider })
        m_container.listen(*p, this, [this] { scheduleRefresh(); });
    // The first fill is made directly: the listeners above report later changes, while the
    // providers may already hold data.
    refresh();
    updateChrome();
}

ProductsPage::~ProductsPage() = default;

// The buttons are created here, but text, icon and visibility that depend on the mode are set in
// updateChrome. A new button of that kind needs its lines there too.
void ProductsPage::buildHeaderActions()
{
    m_primaryButton = new QPushButton;
    m_primaryButton->setIconSize(QSize(18, 18));
    m_primaryButton->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px; }"));
    connect(m_primaryButton, &QPushButton::clicked, this, [this] {
        if (isLabelMode())
            runDetached(queueShelfLabels(), QStringLiteral("ProductsPage.queueShelfLabels"));
        else
            Q_EMIT newProductRequested();
    });
    m_frame->addHeaderAction(m_primaryButton);

    m_selectAllButton = headerButton(this);
    m_selectAllButton->setIcon(KitIcon::icon(QStringLiteral("select_all"), AppColors::primary, 22));
    m_selectAllButton->setToolTip(QStringLiteral("Filtreye uyan tüm ürünleri seç / temizle"));
    m_selectAllButton->setAccessibleName(m_selectAllButton->toolTip());
    connect(m_selectAllButton, &QToolButton::clicked, this, [this] {
        runDetached(toggleAllMatchingLabels(), QStringLiteral("ProductsPage.selectAll"));
    });
    m_frame->addHeaderAction(m_selectAllButton);
    // It sits beside the select-all button and takes turns with it: in label mode updateChrome
    // shows the progress while a selection of all products runs, and the button otherwise.
    m_selectAllProgress = new CircularProgress(AppColors::primary, 18, this);
    m_frame->addHeaderAction(m_selectAllProgress);

    m_labelModeButton = headerButton(this);
    connect(m_labelModeButton, &QToolButton::clicked, this, [this] {
        if (isLabelMode())
            closeLabelSelection();
        else
            setLabelMode(true);
    });
    m_frame->addHeaderAction(m_labelModeButton);

    m_categoryButton = headerButton(this);
    connect(m_categoryButton, &QToolButton::clicked, this, [this] {
        runDetached(showCategoryFilterSheet(), QStringLiteral("ProductsPage.categorySheet"));
    });
    m_frame->addHeaderAction(m_categoryButton);
}

QWidget *ProductsPage::buildTabStrip()
{
    auto *strip = new QWidget;
    // The object name confines the style rules to this strip and the buttons inside it; without it
    // the background would have to be set on a broader selector.
    strip->setObjectName(QStringLiteral("productsTabStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(
            QStringLiteral(
                    "#productsTabStrip { background: #E9EDEA; border-radius: 12px; }"
                    "#productsTabStrip QPushButton { background: transparent; color: %1;"
                    " border-radius: 9px; padding: 8px 12px; font-size: 14px; font-weight: 600; }"
                    "#productsTabStrip QPushButton:checked { background: %2; color: %3; }")
                    .arg(AppColors::muted.name(),
                         AppColors::surface.name(),
                         AppColors::primary.name()));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const std::pair<const char *, const char *> tabs[]
            = { { "Ürünler", "box" }, { "Depolar", "warehouse" } };
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(QString::fromUtf8(tabs[i].first), strip);
        button->setCheckable(true);
        button->setIconSize(QSize(18, 18));
        // The icon's name travels with the button because updateChrome draws the icon anew in
        // another colour whenever the chosen tab changes.
        button->setProperty("iconName", QString::fromLatin1(tabs[i].second));
        // A checkable button flips its own state on a click, so clicking the current tab would
        // uncheck it. selectTab ends in updateChrome, which checks the button of m_tab and
        // unchecks the other.
        connect(button, &QPushButton::clicked, this, [this, i] { selectTab(i); });
        row->addWidget(button, 1);
        m_tabButtons << button;
    }
    return strip;
}

QWidget *ProductsPage::buildProductsTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_summary = new ProductsSummaryBar(tab);
    column->addWidget(m_summary);

    m_states = new QStackedWidget(tab);
    m_loadingView = new QWidget;
    {
        auto *loading = new QVBoxLayout(m_loadingView);
        loading->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QProgressBar(m_loadingView);
        // A range from 0 to 0 makes the bar a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        loading->addWidget(bar);
        loading->addWidget(new PlaceholderRows, 1);
    }
    m_errorLabel = new QLabel;
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(KitText::font(AppTextStyle::bodyMedium));
    KitText::setColor(m_errorLabel, AppColors::error);
    m_emptyView = new QWidget;
    {
        auto *empty = new QVBoxLayout(m_emptyView);
        empty->addStretch(1);
        auto *icon = new QLabel(m_emptyView);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(
                KitIcon::pixmap(QStringLiteral("box"), AppColors::hint, 72, devicePixelRatioF()));
        empty->addWidget(icon);
        QLabel *text = KitText::label(
                QStringLiteral("Kayıtlı ürün bulunamadı."), AppTextStyle::bodyLarge, m_emptyView);
        KitText::setColor(text, AppColors::muted);
        text->setAlignment(Qt::AlignCenter);
        empty->addWidget(text);
        empty->addStretch(2);
    }

    m_model = new ProductListModel(this);
    // The delegate gets callbacks instead of copies of the label state. The selection is not part
    // of the model, so a change to it sends no dataChanged, and updateChrome has to repaint the
    // viewport itself.
    m_delegate = new ProductCardDelegate([this] { return isLabelMode(); },
                                         [this](const QString &id) { return isSelected(id); },
                                         this);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the viewport's width, and with it the columns
    // that updateGrid works out.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"
                                         "QListView::item { padding: 0px; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // The viewport, not the list view, receives the mouse events and the resizes that matter for
    // the cells.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &ProductsPage::onCardClicked);
    connect(m_delegate, &ProductCardDelegate::priceTapped, this, [this](const QModelIndex &index) {
        if (const ProductEntity *product = m_model->productAt(index.row()))
            runDetached(showQuickPriceDialog(*product), QStringLiteral("ProductsPage.quickPrice"));
    });
    connect(m_delegate,
            &ProductCardDelegate::checkboxToggled,
            this,
            [this](const QModelIndex &index) {
                if (const ProductEntity *product = m_model->productAt(index.row()))
                    toggleLabelSelection(*product);
            });
    // Both callbacks read the providers anew each time. A next page is due while the controller
    // has more data and none is loading, so reaching the end twice does not request twice.
    m_paging = new PagedListController(
            m_list,
            [this] {
                const auto holder = m_container.read(productsControllerProvider);
                return holder->hasMoreData()
                        && !m_container.read(productLoadingMoreProvider)->state();
            },
            [this] {
                runDetached(m_container.read(productsControllerProvider)->loadNextPage(),
                            QStringLiteral("ProductsPage.loadNextPage"));
            },
            this);

    // refresh selects a page by int(m_listState), so the order of these four calls has to agree
    // with the values of ListState.
    m_states->addWidget(m_loadingView);
    m_states->addWidget(m_errorLabel);
    m_states->addWidget(m_emptyView);
    m_states->addWidget(m_list);
    column->addWidget(m_states, 1);
    return tab;
}

// The stack becomes the owner of `view`, and the page it replaces is deleted. Null puts an empty
// widget back, so m_warehouses is usable afterwards in either case.
void ProductsPage::setWarehousesView(QWidget *view)
{
    const int at = m_tabs->indexOf(m_warehouses);
    m_tabs->removeWidget(m_warehouses);
    delete m_warehouses;
    m_warehouses = view ? view : new QWidget;
    m_tabs->insertWidget(at, m_warehouses);
    // Removing a page can move the stack to another one, so the tab the user was on is selected
    // again.
    m_tabs->setCurrentIndex(m_tab);
}

void ProductsPage::selectTab(int tab)
{
    // Anything but 1 means the products tab, so m_tab stays a valid index for the stack and the
    // buttons.
    m_tab = tab == 1 ? 1 : 0;
    m_tabs->setCurrentIndex(m_tab);
    updateChrome();
}

void ProductsPage::scheduleRefresh()
{
    m_redraw.schedule();
}

void ProductsPage::refresh()
{
    // A local copy of the value: `shown` points into it below and has to stay valid to the end of
    // the method, whatever the provider does meanwhile.
    const ProductListValue value = *m_container.read(filteredProductsProvider);
    const QString search = m_container.read(productSearchQueryProvider)->state();
    const std::optional<QString> category
            = m_container.read(productCategoryFilterProvider)->state();

    const QList<ProductEntity> *shown = value.valueOrNull();
    std::optional<QList<ProductEntity>> substitute;
    if (!shown && search.isEmpty() && !category) {
        // Until its own first page arrives, the counter's catalogue (already loaded at start-up
        // as a rule) stands in.
        const auto sales = m_container.read(salesProductsControllerProvider);
        if (const QList<ProductEntity> *list = sales->state().valueOrNull())
            substitute = *list;
    }
    if (substitute)
        shown = &*substitute;

    // A missing list without an error counts as loading, even if no request is running. The error
    // branch leaves the model's rows alone, as the error page covers them; loading and empty clear
    // them.
    if (!shown && !value.hasError()) {
        m_listState = ListState::loading;
        m_model->setProducts({});
    } else if (!shown) {
        m_listState = ListState::error;
        m_errorText = QStringLiteral("Ürünler yüklenirken hata oluştu: ") + value.error().message;
        m_errorLabel->setText(m_errorText);
    } else if (shown->isEmpty()) {
        m_listState = ListState::empty;
        m_model->setProducts({});
    } else {
        m_listState = ListState::list;
        m_model->setProducts(*shown);
    }
    // This runs after setProducts and takes the progress row away in the other three states, so
    // that an empty model does not keep a lone progress row.
    m_model->setLoadingMore(m_listState == ListState::list
                            && m_container.read(productLoadingMoreProvider)->state());

    const InventorySummaryValue summary = *m_container.read(productInventorySummaryProvider);
    std::optional<ProductInventorySummary> figures;
    if (const ProductInventorySummary *s = summary.valueOrNull())
        figures = *s;
    // Figures stay unset while the summary has no value, and the bar is handed the products shown
    // as well. It is hidden for an error or an empty list.
    m_summary->setFigures(figures, shown ? *shown : QList<ProductEntity>());
    m_summary->setVisible(m_listState == ListState::loading || m_listState == ListState::list);

    m_states->setCurrentIndex(int(m_listState));
    updateChrome();
    // Comes last, when the model holds its new rows. A list shorter than the viewport cannot be
    // scrolled, so scrolling alone would not bring its next page.
    m_paging->check();
}

// Sets every mode-dependent property from the current state instead of changing single ones, so it
// can be called at any time and repeatedly. The label controller's signal, tab changes, resizes,
// showing the page and refresh all end up here.
void ProductsPage::updateChrome()
{
    // The width of the whole window decides, not that of the page, which may be narrower. A wide
    // window gets the header button, a narrow one the floating button, and the warehouses tab
    // neither.
    const bool wide = window()->width() >= kWideWindowWidth;
    const bool onProducts = m_tab == 0;
    const QString count = QString::number(m_labels->state().order.size());
    const bool labelMode = isLabelMode();
    const bool selectingAll = isSelectingAll();

    m_primaryButton->setVisible(wide && onProducts);
    m_primaryButton->setText(labelMode ? count + QStringLiteral(" Etiketi Yazdır")
                                         : QStringLiteral("Yeni Ürün"));
    m_primaryButton->setIcon(
            KitIcon::icon(labelMode ? QStringLiteral("print") : QStringLiteral("add"),
                          AppColors::onPrimary,
                          18));

    m_fab->setVisible(!wide && onProducts);
    m_fab->setIcon(KitIcon::icon(labelMode ? QStringLiteral("print") : QStringLiteral("add"),
                                 AppColors::onPrimary,
                                 26));
    m_fab->setToolTip(labelMode ? count + QStringLiteral(" etiketi yazdır")
                                  : QStringLiteral("Yeni ürün"));

    m_selectAllButton->setVisible(labelMode && !selectingAll);
    m_selectAllProgress->setVisible(labelMode && selectingAll);

    m_labelModeButton->setIcon(
            labelMode ? KitIcon::icon(QStringLiteral("close"), AppColors::error, 22)
                        : KitIcon::icon(QStringLiteral("label"), AppColors::muted, 22));
    m_labelModeButton->setToolTip(labelMode ? QStringLiteral("Etiket seçimini kapat")
                                              : QStringLiteral("Raf etiketi bas"));
    // Accessible names are copied from the tooltips, so these two lines must stay below the calls
    // that set them.
    m_labelModeButton->setAccessibleName(m_labelModeButton->toolTip());
    m_fab->setAccessibleName(m_fab->toolTip());

    const std::optional<QString> category
            = m_container.read(productCategoryFilterProvider)->state();
    m_categoryButton->setIcon(filterIcon(category.has_value()));
    m_categoryButton->setToolTip(category ? QStringLiteral("Kategori: ") + *category
                                          : QStringLiteral("Kategori filtresi"));
    m_categoryButton->setAccessibleName(category ? QStringLiteral("Kategori filtresi: ") + *category
                                                 : QStringLiteral("Kategori filtresi"));

    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QPushButton *button = m_tabButtons[i];
        button->setChecked(i == m_tab);
        button->setIcon(KitIcon::icon(button->property("iconName").toString(),
                                      i == m_tab ? AppColors::primary : AppColors::muted,
                                      18));
    }
    m_list->viewport()->update();
}

// Fits the cells to the viewport: one full-width column below kGridFromWidth, otherwise as many
// columns as keep a cell within kMaxCardWidth + gap. If that sum came to 400, a width of 1000
// would give 2.5, rounded up to 3 columns of 333 pixels each.
void ProductsPage::updateGrid()
{
    const int width = m_list->viewport()->width();
    // Before the first layout there may be no width yet; the viewport's resize event calls again
    // once there is.
    if (width <= 0)
        return;
    const bool grid = width >= kGridFromWidth;
    const int gap = grid ? 12 : 10;
    m_columns = grid ? qMax(1, int(std::ceil(double(width) / (kMaxCardWidth + gap)))) : 1;
    m_delegate->setGap(gap);
    // One column flows top to bottom: a wrapping flow would start a new row before a cell as
    // wide as the viewport.
    m_list->setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
    m_list->setWrapping(grid);
    const QSize cell(width / m_columns, ProductCardDelegate::kCardHeight + gap);
    if (m_list->gridSize() != cell)
        m_list->setGridSize(cell);
}

void ProductsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can carry the window across kWideWindowWidth, which swaps the header button and the
    // floating one.
    updateChrome();
}

// While hidden, the page may have been put into another window or missed a change of size, so
// buttons and cells are worked out again.
void ProductsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateChrome();
    updateGrid();
}

bool ProductsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        updateGrid();
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Cleared on a press of any button, so a flag left over from a press whose release never
        // came here cannot swallow a later tap.
        m_longPressFired = false;
        if (mouse->button() == Qt::LeftButton) {
            m_pressAt = mouse->position().toPoint();
            m_pressed = m_list->indexAt(m_pressAt);
            // A press on empty space starts no timer, and neither does another button than the
            // left.
            if (m_pressed.isValid())
                m_longPressTimer->start();
        }
        break;
    }
    case QEvent::MouseMove:
        // Moving further than the drag distance turns the press into a drag and cancels it. The
        // distance is the sum of both directions: with Qt's usual 10 pixels, 6 across and 5 down
        // make 11 and stop the timer.
        if (m_longPressTimer->isActive()
            && (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressAt)
                            .manhattanLength()
                    > QApplication::startDragDistance())
            m_longPressTimer->stop();
        break;
    case QEvent::MouseButtonRelease: {
        m_longPressTimer->stop();
        if (m_longPressFired) {
            // The press already did its work; the release is no tap.
            m_longPressFired = false;
            // Returning true keeps the release from the view, which therefore emits no clicked
            // signal for this press.
            return true;
        }
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        // Worked out before the view handles the release, because that handling emits clicked and
        // onCardClicked reads this flag. An invalid index, on empty space, gives false.
        m_releasedOnControl
                = index.isValid() && m_delegate->isOnControl(m_list->visualRect(index), at);
        break;
    }
    case QEvent::ContextMenu:
        // A right click is the desktop's long press.
        onLongPress(m_list->indexAt(static_cast<QContextMenuEvent *>(event)->pos()));
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ProductsPage::onCardClicked(const QModelIndex &index)
{
    const ProductEntity *product = m_model->productAt(index.row());
    // The view reports a tap on the price tag or checkbox as a click too: the delegate has
    // answered it already.
    if (!product || m_releasedOnControl)
        return;
    if (isLabelMode())
        toggleLabelSelection(*product);
    else
        Q_EMIT editProductRequested(*product);
}

void ProductsPage::onLongPress(const QModelIndex &index)
{
    // A press or right click on empty space or on the progress row has no product and ends here.
    const ProductEntity *product = m_model->productAt(index.row());
    if (!product)
        return;
    // The pointer leads into the model's list and is good until that list is replaced. The copy
    // keeps the toggle independent of what listeners do when label mode is switched on.
    const ProductEntity copy = *product;
    if (!isLabelMode())
        setLabelMode(true);
    toggleLabelSelection(copy);
}

void ProductsPage::setLabelMode(bool on)
{
    // Nothing is redrawn here: the page follows the controller's changed signal, which the
    // constructor connects to updateChrome.
    m_labels->setLabelMode(on);
}

void ProductsPage::toggleLabelSelection(const ProductEntity &product)
{
    m_labels->toggle(product.id);
}

void ProductsPage::closeLabelSelection()
{
    m_labels->setLabelMode(false);
}

QCoro::Task<> ProductsPage::toggleAllMatchingLabels()
{
    // Taken before the wait, because `this` may be deleted while the coroutine is suspended. After
    // resuming, `self` is tested before any member is used.
    const QPointer<ProductsPage> self(this);
    auto selecting = m_labels->toggleAllMatching();
    const std::optional<ShelfLabelController::Notice> notice = co_await selecting;
    if (self && notice)
        showNotice(*notice);
}

QCoro::Task<> ProductsPage::queueShelfLabels()
{
    // While labels are being queued, a second tap on either print button does nothing instead of
    // queueing them again.
    if (m_labels->state().queueing)
        co_return;
    const QPointer<ProductsPage> self(this);
    auto queueing = m_labels->queueLabels();
    const ShelfLabelController::Notice notice = co_await queueing;
    // An empty text means there is nothing to tell, so no blank notification appears.
    if (self && !notice.text.isEmpty())
        showNotice(notice);
}

void ProductsPage::showNotice(const ShelfLabelController::Notice &notice)
{
    notify(notice.text, notice.isError ? AppColors::error : QColor(), 4000);
}

bool ProductsPage::allows(Permission permission) const
{
    const auto user = m_container.read(currentUserProvider);
    // Without a signed-in user the guard receives a null pointer. The user is read on each call,
    // so the answer is valid for that moment and must be asked for again after a wait.
    return PermissionGuard::allowsPermission(user->has_value() ? &**user : nullptr, permission);
}

// The product is taken by value because a coroutine keeps its parameters while suspended. Callers
// pass an element of the model's list, which may be replaced while the dialog is open.
QCoro::Task<> ProductsPage::showQuickPriceDialog(ProductEntity product)
{
    const QPointer<ProductsPage> self(this);
    if (!allows(Permission::inventoryAdjust)) {
        co_await PermissionDeniedDialog::show(this, kPriceActionLabel);
        co_return;
    }
    QCoro::Task<std::optional<double>> asked = QuickPriceDialog::ask(this, product);
    const std::optional<double> price = co_await std::move(asked);
    // No price means nothing was entered to save; a deleted page ends the action too, since the
    // lines below use the container and the page as dialog parent.
    if (!price || !self)
        co_return;
    // The user may have changed while the dialog was open.
    if (!allows(Permission::inventoryAdjust)) {
        co_await PermissionDeniedDialog::show(this, kPriceActionLabel);
        co_return;
    }
    ProductEntity updated = product.copyWith({ .price = *price });
    // Composed before `updated` is moved into the write. The price has two decimals and a point in
    // any locale: 12.5 appears as ₺12.50.
    const QString announced = updated.name + QString::fromUtf8(" fiyatı ₺")
            + QString::number(*price, 'f', 2) + QString::fromUtf8(" olarak güncellendi.");
    // The local holder keeps the controller alive during the write. From here on no member is
    // touched, so the result is announced even if the page has been closed in the meantime.
    const auto holder = m_container.read(productsControllerProvider);
    try {
        // Only the price is written: a sale made while the dialog was open keeps its stock.
        QCoro::Task<> write = holder->updateProduct(std::move(updated), std::nullopt, product);
        co_await std::move(write);
        notify(announced, AppColors::primary, 4000);
    } catch (...) {
        // The failure ends here as a notification and does not travel on into the detached task.
        const AsyncError error = AsyncError::from(std::current_exception());
        notify(QString::fromUtf8("Fiyat güncellenirken bir hata oluştu: ") + error.message,
               AppColors::error,
               4000);
    }
}

QCoro::Task<> ProductsPage::showCategoryFilterSheet()
{
    const QPointer<ProductsPage> self(this);
    const QStringList categories = *m_container.read(productCategoriesProvider);
    const std::optional<QString> current = m_container.read(productCategoryFilterProvider)->state();
    QCoro::Task<std::optional<QString>> chosen
            = CategoryFilterSheet::choose(this, categories, current);
    const std::optional<QString> answer = co_await std::move(chosen);
    // No answer leaves the filter as it was. That differs from kAllCategories, which is an answer
    // and clears the filter by storing nullopt.
    if (!answer || !self)
        co_return;
    m_container.read(productCategoryFilterProvider)
            ->setState(*answer == CategoryFilterSheet::kAllCategories ? std::nullopt
                                                                      : std::optional(*answer));
}

void ProductsPage::applySearch(const QString &text)
{
    // A scan comes here without waiting for the pause, so a timer still running from earlier
    // typing is stopped; it would apply the field's text a second time.
    m_searchTimer->stop();
    m_container.read(productSearchQueryProvider)->setState(text);
}

bool ProductsPage::canHandleBarcodeScan() const
{
    if (!isVisible() || HostOverlay::coversWindowOf(this))
        return false;
    // A gate that was not set counts as open; one that was set can still refuse.
    return !m_scanGate || m_scanGate();
}

void ProductsPage::onBarcodeScanned(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return;
    {
        const QSignalBlocker block(m_frame->searchField());
        // With the field's signals blocked, the new text does not start the search pause;
        // applySearch below puts it into the provider at once.
        m_frame->searchField()->setText(trimmed);
    }
    applySearch(trimmed);
    m_frame->setSearchOpen(true);
    try {
        // A match opens the product for editing. Without one the list simply stays filtered by the
        // scanned code, as the search was applied before the lookup.
        const std::optional<ProductEntity> product
                = m_container.read(productsControllerProvider)->findProductByIdOrBarcode(trimmed);
        if (product)
            Q_EMIT editProductRequested(*product);
    } catch (...) {
        // A failed lookup is logged and reported but not shown to the user; the search text and
        // the filtered list remain.
        const std::exception_ptr failure = std::current_exception();
        const ErrorInfo info = ErrorInfo::from(failure);
        qCWarning(lcCatalog).noquote() << QStringLiteral("⚠️ Barcode lookup failed for \"")
                        + trimmed + QStringLiteral("\": ") + info.text;
        TelemetryService::instance().logError(
                info, currentStackTrace(), QStringLiteral("products_page_barcode_lookup"));
    }
}

QString ProductsPage::errorText() const
{
    // m_errorText keeps its last message after the list has recovered, so the state decides
    // whether it still counts.
    return m_listState == ListState::error ? m_errorText : QString();
}

} // namespace korvane
