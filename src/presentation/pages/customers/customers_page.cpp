/*
 * Builds the customers screen and keeps it in step with the state held by the providers in the
 * container. Search text, balance filter and sort option live in those providers, not in the page:
 * clicks and typing only write them. The constructor listens to these and the data providers, and
 * a change leads through scheduleRefresh to refresh, which reads the state again and rebuilds
 * header, chips and cards. The sheets run as coroutines that write a provider or emit a signal
 * once the user has chosen. The widgets must exist before the first refresh, which is why it ends
 * the constructor.
 */
#include "presentation/pages/customers/customers_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "presentation/pages/customers/customer_card.h"
#include "presentation/pages/customers/customer_list_sheets.h"
#include "presentation/pages/tab_page_frame.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/list_page_area.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/installment_providers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kCustomersAmber { 0xD9, 0x77, 0x06 };
const QColor kCustomersDarkGreen { 0x08, 0x6B, 0x48 };

// A header button with the small dot badge of a non-default choice.
class CustomersBadgeButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    // The dot is not a child widget, so a changed flag shows only after the repaint requested
    // here.
    void setBadge(bool on)
    {
        m_badge = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The normal button is painted first so that the dot ends up on top of its background and
        // icon.
        QToolButton::paintEvent(event);
        if (!m_badge)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primary);
        // The centre sits 8 pixels in from the right and top edges with radius 4. On a button 38
        // wide the dot covers x 26 to 34 and y 4 to 12, and it follows the right edge when the
        // width changes.
        painter.drawEllipse(QPointF(width() - 8, 8), 4, 4);
    }

private:
    bool m_badge = false;
};

// The red band that points at overdue installments; its text wraps on a narrow window.
class CustomersOverdueBanner : public QAbstractButton
{
public:
    // The band is a button assembled from child labels in a layout, so the base class supplies
    // only the click handling. The text starts empty and is set by refreshChips through
    // setBannerText.
    explicit CustomersOverdueBanner(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("overdueBanner"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto *icon = new QLabel(this);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), AppColors::error, 18));
        row->addWidget(icon, 0, Qt::AlignTop);
        QFont font = KitText::font(AppTextStyle::bodyMedium);
        font.setWeight(QFont::DemiBold);
        m_text = KitText::label({}, font, AppColors::error, this);
        m_text->setObjectName(QStringLiteral("overdueBannerText"));
        m_text->setWordWrap(true);
        row->addWidget(m_text, 1);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(KitIcon::pixmap(QStringLiteral("chevron_right"), AppColors::error, 18));
        row->addWidget(chevron);
        // A label would otherwise be the target of the mouse press, not the button around it. The
        // loop reaches just the children that exist by now, so a label added to the band must be
        // created above it.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setBannerText(const QString &text) { m_text->setText(text); }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves painting to its subclasses, so without this there would be no band at
    // all. Only the rounded background is drawn here; icon, text and chevron are children and
    // paint themselves above it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFE, 0xE2, 0xE2));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QLabel *m_text = nullptr;
};

// Makes one button of the chip row. A strong chip takes a 12 percent tint of its colour as fill,
// the colour itself as border and weight 700; a plain one has the surface fill, the neutral border
// and weight 600. With an empty icon name the chip is text only.
QPushButton *customersChip(const QString &name,
                           const QString &label,
                           const QString &icon,
                           const QColor &color,
                           bool strong,
                           QWidget *parent)
{
    auto *chip = new QPushButton(label, parent);
    chip->setObjectName(name);
    chip->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        chip->setIcon(KitIcon::icon(icon, color, 16));
        chip->setIconSize(QSize(16, 16));
    }
    const QColor fill = strong ? AppColors::withOpacity(color, 0.12) : QColor(AppColors::surface);
    const QColor line = strong ? color : AppColors::border;
    // Fill and border are written as #AARRGGBB because the tint carries its opacity in the alpha
    // channel, which the short name() form would drop. The text colour uses that short form and so
    // is drawn opaque.
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                       " border-radius: 8px; padding: 6px 12px; font-weight: %4;"
                                       " min-height: 20px; }")
                                .arg(fill.name(QColor::HexArgb),
                                     color.name(),
                                     line.name(QColor::HexArgb),
                                     strong ? QStringLiteral("700") : QStringLiteral("600")));
    return chip;
}

// Builds a summary tile and hands its two labels back through caption and value, so that the
// caller can fill them later. Both pointers are written without a check and must not be null. The
// labels are children of the tile and live no longer than it does. Their object names derive from
// name, such as summaryDebtCaption and summaryDebtValue.
QWidget *customersSummaryTile(const QString &icon,
                              const QColor &color,
                              QLabel **caption,
                              QLabel **value,
                              const QString &name,
                              QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(name);
    tile->setAttribute(Qt::WA_StyledBackground);
    // The #name selector limits the border and background to the tile itself. A rule without a
    // selector would pass down to the icon and text labels and frame each of them too.
    tile->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #DFE6E1;"
                                       " border-radius: 12px; }")
                                .arg(name));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    auto *box = new QLabel(tile);
    box->setFixedSize(32, 32);
    box->setAlignment(Qt::AlignCenter);
    // The kit has only the downward chevron; the upward one is it turned over.
    QPixmap glyph = KitIcon::pixmap(QStringLiteral("chevron_down"), color, 18);
    // Only "chevron_up" is turned; whatever other icon name is passed, the tile shows the downward
    // chevron.
    if (icon == QLatin1String("chevron_up"))
        glyph = glyph.transformed(QTransform().rotate(180));
    box->setPixmap(glyph);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                               .arg(AppColors::withOpacity(color, 0.12).name(QColor::HexArgb)));
    row->addWidget(box);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    *caption = KitText::label({}, AppTextStyle::bodySmall, tile);
    (*caption)->setObjectName(name + QStringLiteral("Caption"));
    texts->addWidget(*caption);
    QFont valueFont = KitText::font(AppTextStyle::titleMedium);
    valueFont.setWeight(QFont::Bold);
    *value = KitText::label({}, valueFont, color, tile);
    (*value)->setObjectName(name + QStringLiteral("Value"));
    texts->addWidget(*value);
    row->addLayout(texts, 1);
    return tile;
}

} // namespace

// The order of construction matters. The frame comes first because the header buttons are added to
// it, buildHeaderActions creates m_newButton before followWidthRules receives it, and the
// listeners and the first refresh come last because refreshing touches nearly every member widget.
CustomersPage::CustomersPage(Container &container, TimerSource &timers, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_search(this, timers, kSearchPauseMs, [this](const QString &text) {
        // Trimming makes a text of blanks an empty query, so refreshList treats the list as not
        // searched at all. The write reaches the list through the provider's listener, not from
        // here.
        m_container.read(customerSearchQueryProvider)->setState(text.trimmed());
    })
{
    m_frame = TabPageFrame::fill(this, QStringLiteral("Müşteriler"));
    m_frame->setSearchHint(QStringLiteral("Müşteri adı veya telefon ile ara..."));
    TabPageFrame::offerSettings(m_frame, m_container);
    connect(m_frame, &PosPageLayout::settingsRequested, this, &CustomersPage::settingsRequested);
    connect(m_frame, &PosPageLayout::searchTextEdited, this, [this](const QString &text) {
        m_search.edited(text);
    });
    connect(m_frame, &PosPageLayout::searchToggleRequested, this, &CustomersPage::onSearchToggle);
    buildHeaderActions();
    TabPageFrame::showSyncStatus(m_frame, m_container);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);
    m_summary = buildSummaryBar();
    column->addWidget(m_summary);

    m_banner = new CustomersOverdueBanner(body);
    connect(m_banner, &QAbstractButton::clicked, this, [this] {
        runDetached(showDueInstallmentsSheet(), QStringLiteral("CustomersPage.dueSheet"));
    });
    column->addWidget(m_banner);

    auto *chipScroll = new QScrollArea(body);
    chipScroll->setObjectName(QStringLiteral("customerChipRow"));
    // A chip needs at least 20 pixels of content, 12 of padding and 2 of border, so 34; with the
    // row margins of 4 above and below that makes 42, which fits into 46. Larger padding in
    // customersChip needs a larger value here.
    chipScroll->setFixedHeight(46);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    // The row still scrolls sideways when the chips are wider than the window, but a visible bar
    // would take its height out of the fixed row and cut the chips.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->viewport()->setAutoFillBackground(false);
    // The strip stays for the life of the page while refreshChips replaces its contents. Its
    // layout is set before setWidget, as QScrollArea requires for the widget to show.
    m_chipStrip = new QWidget;
    auto *chipRow = new QHBoxLayout(m_chipStrip);
    chipRow->setContentsMargins(0, 4, 0, 4);
    chipRow->setSpacing(8);
    chipScroll->setWidget(m_chipStrip);
    column->addWidget(chipScroll);

    m_listArea = new ListPageArea(body);
    m_listArea->setObjectName(QStringLiteral("customerListArea"));
    // The placeholder rows may be cut by a short window; they must not hold it taller.
    m_listArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    auto *loadingView = new QWidget;
    loadingView->setObjectName(QStringLiteral("customerListLoading"));
    {
        auto *rows = new QVBoxLayout(loadingView);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(12);
        QProgressBar *bar = ListPageArea::busyBar({}, loadingView);
        bar->setFixedHeight(3);
        rows->addWidget(bar);
        // The bar and the six placeholder rows add up to 3 + 6 * 68 + 6 * 12 = 483 pixels, more
        // than a short window can offer.
        for (int i = 0; i < 6; ++i) {
            auto *placeholder = new QWidget(loadingView);
            placeholder->setFixedHeight(68);
            placeholder->setAttribute(Qt::WA_StyledBackground);
            placeholder->setStyleSheet(QStringLiteral("background: #E9EDEA; border-radius: 12px;"));
            rows->addWidget(placeholder);
        }
        rows->addStretch(1);
    }
    m_listArea->addLoadingView(loadingView);

    m_errorView = KitText::label({}, KitText::font(AppTextStyle::bodyMedium), AppColors::error);
    m_errorView->setObjectName(QStringLiteral("customerListError"));
    m_errorView->setAlignment(Qt::AlignCenter);
    m_errorView->setWordWrap(true);
    m_listArea->addErrorView(m_errorView);

    m_cards = new QWidget;
    m_cardGrid = new QGridLayout(m_cards);
    m_cardGrid->setContentsMargins(0, 0, 0, 12);
    m_cardGrid->setSpacing(ListPageArea::kTileSpacing);
    // The list area gets the paging rule and the paging action as two callbacks, so the decision
    // whether another page may be fetched stays in canLoadMore.
    m_listArea->addList(
            QStringLiteral("customerList"),
            m_cards,
            [this] { return canLoadMore(); },
            [this] { loadNextPage(); });

    {
        auto *block = new QWidget;
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        blockColumn->addSpacing(40);
        auto *icon = new QLabel(block);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("people"), AppColors::hint, 64));
        icon->setAlignment(Qt::AlignCenter);
        blockColumn->addWidget(icon);
        auto *text = KitText::label(QStringLiteral("Müşteri bulunamadı."),
                                    AppTextStyle::bodyLarge,
                                    block);
        text->setObjectName(QStringLiteral("emptyText"));
        text->setAlignment(Qt::AlignCenter);
        blockColumn->addWidget(text);
        m_emptyClear = new QPushButton(QStringLiteral("Filtreyi Temizle"), block);
        m_emptyClear->setObjectName(QStringLiteral("emptyClearFilter"));
        m_emptyClear->setProperty("kind", QStringLiteral("outlined"));
        m_emptyClear->setIcon(KitIcon::icon(QStringLiteral("filter_off"), AppColors::primary, 18));
        // This resets the balance filter alone and leaves the search text as it is. refreshList
        // therefore shows the button only while a filter is set.
        connect(m_emptyClear, &QPushButton::clicked, this, [this] {
            setFilter(CustomerBalanceFilter::all);
        });
        blockColumn->addWidget(m_emptyClear, 0, Qt::AlignHCenter);
        m_listArea->addEmptyView(QStringLiteral("customerListEmpty"), block);
    }
    column->addWidget(m_listArea, 1);
    m_frame->setBody(body);

    m_fab = TabPageFrame::roundFloatingButton(QStringLiteral("newCustomerFab"),
                                              QStringLiteral("Yeni müşteri"),
                                              QStringLiteral("person_add"));
    KitPainting::addShadow(m_fab, 12, 4, 0.25);
    connect(m_fab, &QPushButton::clicked, this, &CustomersPage::newCustomerRequested);
    m_frame->setFloatingButton(m_fab);
    // refreshList is passed as a callback because the placement of the cards depends on isGrid and
    // columnsFor, so a changed layout means building them again. Both buttons for a new customer
    // must already exist at this point.
    m_listArea->followWidthRules(this, m_newButton, m_fab, [this] { refreshList(); });

    {
        // The search text outlives the screen; the field shows it with the search closed.
        const QSignalBlocker block(m_frame->searchField());
        // With its signals blocked the field does not report the restored text as a change, so
        // restoring it cannot start another search.
        m_frame->searchField()->setText(m_container.read(customerSearchQueryProvider)->state());
    }

    // The listeners call scheduleRefresh and not refresh: a click on a chip writes one of these
    // providers, and rebuilding the row on the spot could delete that chip inside its own click
    // handler. The controller of the checkout picker is in the set because refreshList can show
    // its customers. A provider newly read by the refresh methods belongs here too, or its changes
    // stay invisible.
    for (const ProviderBase *p :
         std::initializer_list<const ProviderBase *> { &customersControllerProvider,
                                                       &salesCustomersControllerProvider,
                                                       &customerLoadingMoreProvider,
                                                       &customerSearchQueryProvider,
                                                       &customerBalanceFilterProvider,
                                                       &customerSortOptionProvider,
                                                       &customerBalanceSummaryProvider,
                                                       &dueInstallmentsSummaryProvider })
        m_container.listen(*p, this, [this] { scheduleRefresh(); });
    // The first fill is done directly, since nothing may have changed yet to trigger a listener.
    refresh();
}

CustomersPage::~CustomersPage() = default;

// The sort and filter buttons are created bare; refreshChrome gives them icon, tooltip, accessible
// name and badge, and renews these whenever the choice changes.
void CustomersPage::buildHeaderActions()
{
    m_newButton = new QPushButton(QStringLiteral("Yeni Müşteri"));
    m_newButton->setObjectName(QStringLiteral("newCustomerButton"));
    m_newButton->setIcon(KitIcon::icon(QStringLiteral("person_add"), Qt::white, 18));
    m_newButton->setIconSize(QSize(18, 18));
    m_newButton->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px; }"));
    connect(m_newButton, &QPushButton::clicked, this, &CustomersPage::newCustomerRequested);
    m_frame->addHeaderAction(m_newButton);

    auto *sort = new CustomersBadgeButton;
    sort->setObjectName(QStringLiteral("sortButton"));
    sort->setAutoRaise(true);
    sort->setIconSize(QSize(22, 22));
    connect(sort, &QToolButton::clicked, this, [this] {
        // A click handler cannot await the sheet, so the coroutine is started detached and the
        // text names it.
        runDetached(showSortSheet(), QStringLiteral("CustomersPage.sortSheet"));
    });
    // CustomersBadgeButton is known only inside this source file, so refreshChrome has to cast the
    // member back to it with static_cast. Nothing checks that cast at run time; m_sortButton and
    // m_filterButton must hold no other type of button.
    m_sortButton = sort;
    m_frame->addHeaderAction(sort);

    auto *filter = new CustomersBadgeButton;
    filter->setObjectName(QStringLiteral("filterButton"));
    filter->setAutoRaise(true);
    filter->setIconSize(QSize(22, 22));
    connect(filter, &QToolButton::clicked, this, [this] {
        runDetached(showFilterSheet(), QStringLiteral("CustomersPage.filterSheet"));
    });
    m_filterButton = filter;
    m_frame->addHeaderAction(filter);
}

QWidget *CustomersPage::buildSummaryBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("customerSummary"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The credit caption is a fixed text, so a local pointer is enough. The debt caption contains
    // the number of debtors and is kept in a member for refreshChrome to rewrite.
    QLabel *creditCaption = nullptr;
    row->addWidget(customersSummaryTile(QStringLiteral("chevron_down"), AppColors::error,
                                        &m_debtCaption, &m_debtValue, QStringLiteral("summaryDebt"),
                                        bar),
                   1);
    row->addWidget(customersSummaryTile(QStringLiteral("chevron_up"), kCustomersDarkGreen,
                                        &creditCaption, &m_creditValue,
                                        QStringLiteral("summaryCredit"), bar),
                   1);
    creditCaption->setText(QStringLiteral("Alacak"));
    return bar;
}

// Opening only changes the header, while closing also drops the search: the field is emptied and
// the query provider is set back to an empty text.
void CustomersPage::onSearchToggle(bool open)
{
    m_searchOpen = open;
    m_frame->setSearchOpen(open);
    if (!open) {
        // The pending search is cancelled before the query is cleared; otherwise text typed just
        // before closing could still arrive afterwards and narrow the list with the field already
        // closed.
        m_search.cancel();
        {
            const QSignalBlocker block(m_frame->searchField());
            m_frame->searchField()->clear();
        }
        m_container.read(customerSearchQueryProvider)->setState(QString());
    }
    // m_searchOpen is a plain member that no listener watches, so the header is refreshed here by
    // hand. The flag is set above because refreshChrome reads it to hide the summary.
    refreshChrome();
}

void CustomersPage::scheduleRefresh()
{
    m_redraw.schedule();
}

// The parts hand nothing to each other; each reads the providers again. That is why onSearchToggle
// can call refreshChrome alone and the width callback refreshList alone.
void CustomersPage::refresh()
{
    refreshChrome();
    refreshChips();
    refreshList();
    m_listArea->applyWidthRules();
}

void CustomersPage::refreshChrome()
{
    const CustomerSortOption sort = m_container.read(customerSortOptionProvider)->state();
    const CustomerBalanceFilter filter = m_container.read(customerBalanceFilterProvider)->state();
    const QString sortTitle = CustomerListSheets::sortTitle(sort);
    // Name ascending counts as the default sort, as CustomerBalanceFilter::all does for the
    // filter. Any other value colours the icon and switches the badge on. refreshChips and the
    // reset chips rely on the same two defaults, so changing one means changing them all.
    const bool sorted = sort != CustomerSortOption::nameAsc;
    m_sortButton->setToolTip(QStringLiteral("Sırala: ") + sortTitle);
    m_sortButton->setAccessibleName(QStringLiteral("Sıralama: ") + sortTitle);
    m_sortButton->setIcon(KitIcon::icon(QStringLiteral("bar_chart"),
                                        sorted ? AppColors::primary : AppColors::muted, 22));
    static_cast<CustomersBadgeButton *>(m_sortButton)->setBadge(sorted);
    const bool filtered = filter != CustomerBalanceFilter::all;
    const QString filterLabel = CustomerListSheets::filterChipLabel(filter);
    m_filterButton->setToolTip(filtered ? QStringLiteral("Filtre: ") + filterLabel
                                        : QStringLiteral("Bakiye filtresi"));
    m_filterButton->setAccessibleName(filtered ? QStringLiteral("Bakiye filtresi: ") + filterLabel
                                               : QStringLiteral("Bakiye filtresi"));
    m_filterButton->setIcon(KitIcon::icon(QStringLiteral("filter"),
                                          filtered ? AppColors::primary : AppColors::muted, 22));
    static_cast<CustomersBadgeButton *>(m_filterButton)->setBadge(filtered);

    // A pending or failed summary shows zero figures.
    CustomerBalanceSummary summary;
    if (const CustomerBalanceSummary *s = m_container.read(customerBalanceSummaryProvider)->valueOrNull())
        summary = *s;
    m_debtCaption->setText(QString::number(summary.debtorCount) + QStringLiteral(" borçlu"));
    m_debtValue->setText(customerMoneyText(summary.totalDebt));
    m_creditValue->setText(customerMoneyText(summary.totalCredit));
    m_summary->setVisible(!m_searchOpen);
}

// Rebuilds the whole chip row from the current sort, filter and installment counts, and updates
// the overdue banner from the same counts so that the two cannot disagree.
void CustomersPage::refreshChips()
{
    const CustomerSortOption sort = m_container.read(customerSortOptionProvider)->state();
    const CustomerBalanceFilter filter = m_container.read(customerBalanceFilterProvider)->state();
    qint64 overdue = 0;
    qint64 today = 0;
    // While the counts are pending or have failed, both stay 0, which hides the banner and leaves
    // out the installment chip.
    if (const auto *counts = m_container.read(dueInstallmentsSummaryProvider)->valueOrNull()) {
        overdue = counts->value(QStringLiteral("overdue"));
        today = counts->value(QStringLiteral("today"));
    }
    m_banner->setVisible(overdue >= 1);
    static_cast<CustomersOverdueBanner *>(m_banner)->setBannerText(QString::number(overdue)
                      + QStringLiteral(" adet taksit vadesi gecikmiştir! Detaylar ve hatırlatma "
                                       "için tıklayın."));

    auto *row = static_cast<QHBoxLayout *>(m_chipStrip->layout());
    // Taking an item out of the layout does not remove its widget, which would stay visible in the
    // strip, so both are deleted. The stretch at the end has no widget, and deleting that null
    // pointer does nothing.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool sorted = sort != CustomerSortOption::nameAsc;
    auto *sortChip = customersChip(QStringLiteral("chip:sort"), CustomerListSheets::sortChipLabel(sort),
                                   QStringLiteral("bar_chart"),
                                   sorted ? AppColors::primary : AppColors::ink, sorted, m_chipStrip);
    connect(sortChip, &QPushButton::clicked, this, [this] {
        runDetached(showSortSheet(), QStringLiteral("CustomersPage.sortSheet"));
    });
    row->addWidget(sortChip);
    // The array order is the order on screen. The keys give object names such as chip:debt that do
    // not depend on the translated label.
    const std::pair<CustomerBalanceFilter, const char *> balances[] = {
        { CustomerBalanceFilter::all, "all" },
        { CustomerBalanceFilter::debt, "debt" },
        { CustomerBalanceFilter::credit, "credit" },
        { CustomerBalanceFilter::clear, "clear" },
    };
    for (const auto &[value, key] : balances) {
        const bool selected = value == filter;
        auto *chip = customersChip(QStringLiteral("chip:") + QLatin1String(key),
                                   CustomerListSheets::filterChipLabel(value), {},
                                   selected ? AppColors::primary : AppColors::ink, selected,
                                   m_chipStrip);
        chip->setCheckable(true);
        chip->setChecked(selected);
        // The handler runs long after the loop and its local array are gone, so it captures its
        // own copy of the value.
        const CustomerBalanceFilter chosen = value;
        connect(chip, &QPushButton::clicked, this, [this, chosen] { setFilter(chosen); });
        row->addWidget(chip);
    }
    // One chip serves both cases and overdue wins. With 2 overdue and 3 due today it reads "2
    // Vadesi Geçmiş Taksit" in the error colour and leaves the 3 out; with 0 and 3 it reads "3
    // Bugün Vadeli Taksit" in amber. With 0 and 0 there is no chip.
    if (overdue >= 1 || today >= 1) {
        const bool late = overdue >= 1;
        auto *chip = customersChip(
                QStringLiteral("chip:installments"),
                late ? QString::number(overdue) + QStringLiteral(" Vadesi Geçmiş Taksit")
                     : QString::number(today) + QStringLiteral(" Bugün Vadeli Taksit"),
                QStringLiteral("hourglass"), late ? AppColors::error : kCustomersAmber, true,
                m_chipStrip);
        connect(chip, &QPushButton::clicked, this, [this] {
            runDetached(showDueInstallmentsSheet(), QStringLiteral("CustomersPage.dueSheet"));
        });
        row->addWidget(chip);
    }
    if (filter != CustomerBalanceFilter::all) {
        auto *chip = customersChip(QStringLiteral("chip:clearFilter"), QStringLiteral("Filtreyi temizle"),
                                   QStringLiteral("close"), AppColors::ink, false, m_chipStrip);
        connect(chip, &QPushButton::clicked, this, [this] { setFilter(CustomerBalanceFilter::all); });
        row->addWidget(chip);
    }
    if (sorted) {
        auto *chip = customersChip(QStringLiteral("chip:resetSort"), QStringLiteral("Sıralamayı sıfırla"),
                                   QStringLiteral("close"), AppColors::ink, false, m_chipStrip);
        connect(chip, &QPushButton::clicked, this, [this] { setSort(CustomerSortOption::nameAsc); });
        row->addWidget(chip);
    }
    // The stretch takes up the spare width and keeps the chips together at the left. The loop
    // above removes it on the next rebuild, so it does not pile up.
    row->addStretch(1);
}

// Chooses which of the four views the list area shows. Existing customers win over a running load
// or an error, so cards already there stay visible during a reload as long as the state still
// holds them. The empty view takes the rest: an empty list, or no value with neither loading nor
// error.
void CustomersPage::refreshList()
{
    // The state is kept in a local because customers points at the list inside it and is used
    // until the end of the method.
    const auto state = m_container.read(customersControllerProvider)->state();
    const QList<CustomerEntity> *customers = state.valueOrNull();
    const bool unnarrowed = m_container.read(customerSearchQueryProvider)->state().isEmpty()
            && m_container.read(customerBalanceFilterProvider)->state() == CustomerBalanceFilter::all;
    // Before its first page the list borrows what the checkout picker has already loaded.
    std::shared_ptr<SalesCustomersController> picker;
    // Borrowing is limited to the list without search and filter, since the picker's customers may
    // not match either of them.
    if (!customers && unnarrowed) {
        // picker is declared outside this block so that the controller stays held until the method
        // ends, while customers is still being read.
        picker = m_container.read(salesCustomersControllerProvider);
        customers = picker->state().valueOrNull();
    }
    if (!customers && state.isLoading()) {
        m_listArea->showLoading();
    } else if (!customers && state.hasError()) {
        m_errorView->setText(QStringLiteral("Müşteriler yüklenirken hata oluştu: ")
                             + state.error().message);
        m_listArea->showError();
    } else if (customers && !customers->isEmpty()) {
        fillCards(*customers, m_container.read(customerLoadingMoreProvider)->state());
        m_listArea->showList();
    } else {
        m_emptyClear->setVisible(m_container.read(customerBalanceFilterProvider)->state()
                                 != CustomerBalanceFilter::all);
        m_listArea->showEmpty(0.45);
    }
}

// Replaces all cards, and is called again for each appended page or layout change. A card
// therefore must not hold state that has to survive a refresh.
void CustomersPage::fillCards(const QList<CustomerEntity> &customers, bool loadingMore)
{
    const CustomerSortOption sort = m_container.read(customerSortOptionProvider)->state();
    while (QLayoutItem *item = m_cardGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // QGridLayout does not lower its column count when items are removed. After going from 3
    // columns to 2, the old third column would keep its stretch and claim a third of the width
    // while empty.
    for (int c = 0; c < m_cardGrid->columnCount(); ++c)
        m_cardGrid->setColumnStretch(c, 0);
    const bool grid = m_listArea->isGrid();
    // The count is used as a divisor below, so it must be at least 1.
    const int columns = m_listArea->columnsFor(kGridTileMaxWidth);
    for (int i = 0; i < customers.size(); ++i) {
        auto *card = new CustomerCard(customers[i], grid, sort, m_cards);
        // The id is copied into the handler because the customers list is only a reference and may
        // be gone by the time the card is clicked.
        const QString id = customers[i].id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { Q_EMIT customerRequested(id); });
        // Cards fill row by row: with 3 columns, index 7 goes to row 7 / 3 = 2 and column 7 % 3 =
        // 1.
        m_cardGrid->addWidget(card, i / columns, i % columns, Qt::AlignTop);
    }
    for (int c = 0; c < columns; ++c)
        m_cardGrid->setColumnStretch(c, 1);
    // Rounds up to the first free row. For 7 customers in 3 columns, (7 + 2) / 3 = 3, so the cards
    // use rows 0 to 2, the busy bar goes into row 3 across all columns and the stretch into row 4.
    // Without the bar the stretch is in row 3.
    int nextRow = (int(customers.size()) + columns - 1) / columns;
    if (loadingMore) {
        QProgressBar *spinner = ListPageArea::busyBar(QStringLiteral("loadingMore"), m_cards);
        spinner->setFixedHeight(4);
        m_cardGrid->addWidget(spinner, nextRow++, 0, 1, columns);
    }
    // The empty last row absorbs the spare height, so a few cards stay at the top and are not
    // spread over the view.
    m_cardGrid->setRowStretch(nextRow, 1);
}

bool CustomersPage::isGrid() const
{
    return m_listArea->isGrid();
}

// The second condition keeps another page from being requested while one is still on its way.
bool CustomersPage::canLoadMore() const
{
    return m_container.read(customersControllerProvider)->hasMoreData()
            && !m_container.read(customerLoadingMoreProvider)->state();
}

// Does not ask canLoadMore itself; a new caller has to check that first.
void CustomersPage::loadNextPage()
{
    runDetached(m_container.read(customersControllerProvider)->loadNextPage(),
                QStringLiteral("CustomersPage.loadNextPage"));
}

// Writes only the provider. Button, chips and list follow through its listener, so a filter set
// here and one set elsewhere take the same path.
void CustomersPage::setFilter(CustomerBalanceFilter filter)
{
    m_container.read(customerBalanceFilterProvider)->setState(filter);
}

void CustomersPage::setSort(CustomerSortOption option)
{
    m_container.read(customerSortOptionProvider)->setState(option);
}

QCoro::Task<> CustomersPage::showSortSheet()
{
    // The page can be destroyed while the sheet is open. The QPointer turns null in that case, so
    // after the co_await no member may be used before self has been checked.
    const QPointer<CustomersPage> self(this);
    const std::optional<CustomerSortOption> chosen = co_await CustomerListSheets::chooseSort(
            this, m_container.read(customerSortOptionProvider)->state());
    // An empty answer means the sheet was left without a choice, and the current sort stays. A
    // reset is an actual value and does get written.
    if (self && chosen)
        self->setSort(*chosen);
}

QCoro::Task<> CustomersPage::showFilterSheet()
{
    // As in showSortSheet, the guard is taken before the wait; the current filter is read at that
    // moment too and handed to the sheet as its starting choice.
    const QPointer<CustomersPage> self(this);
    const std::optional<CustomerBalanceFilter> chosen = co_await CustomerListSheets::chooseFilter(
            this, m_container.read(customerBalanceFilterProvider)->state());
    if (self && chosen)
        self->setFilter(*chosen);
}

QCoro::Task<> CustomersPage::showDueInstallmentsSheet()
{
    const QPointer<CustomersPage> self(this);
    const std::optional<QString> customerId
            = co_await CustomerListSheets::chooseDueInstallment(this, m_container);
    // A tapped installment leaves the page through the same signal as a click on a customer card,
    // so whoever is connected needs no separate handling. The signal is emitted on self after the
    // check, not on this.
    if (self && customerId)
        Q_EMIT self->customerRequested(*customerId);
}

} // namespace korvane
