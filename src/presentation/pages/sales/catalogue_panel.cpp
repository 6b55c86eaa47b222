/*
 * Builds the catalogue once and then keeps it in step with the providers in a loop: the header,
 * the chips and the filter dialog write their choice to a provider, a change in any listened
 * provider schedules a redraw, and refresh() reads everything back and updates the buttons, chips,
 * model and visible page. Widgets therefore do not update each other directly. Taps on cards,
 * scanned codes and the history and add buttons leave the panel as signals.
 */
#include "presentation/pages/sales/catalogue_panel.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/pages/sales/catalogue_card_delegate.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/paged_list_controller.h"
#include "presentation/widgets/pos_header.h"
#include "providers/catalog/product_providers.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The style sheets of the divider and of the add button spell out #E2E8F0 and #11875D by hand, so
// they have to change along with kCatalogLine and kCatalogGreen.
const QColor kCatalogGreen { 0x11, 0x87, 0x5D };
const QColor kCatalogGrey { 0x64, 0x74, 0x8B };
const QColor kCatalogRed { 0xDC, 0x26, 0x26 };
const QColor kCatalogInk { 0x0F, 0x17, 0x2A };
const QColor kCatalogLine { 0xE2, 0xE8, 0xF0 };

// A category chip: filled green when selected, white with a light border otherwise. Its checked
// state is set by the panel from the category filter alone, so a tap never unchecks it.
class CatalogCategoryChip : public QAbstractButton
{
public:
    CatalogCategoryChip(const QString &label, const QString &iconName, QWidget *parent)
        : QAbstractButton(parent)
        , m_iconName(iconName)
    {
        setText(label);
        // Without this the button could not hold a checked state, and the setChecked() calls in
        // refresh() would have no effect.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(AppTypography::make(AppTypography::textFamily(), 13, QFont::DemiBold));
        setAccessibleName(label);
    }

    QSize sizeHint() const override
    {
        // The width is the text plus a 16 pixel icon, a gap of 6 and 12 on each side, so a text of
        // 50 gives 96. paintEvent() uses the same numbers, with the icon at 12 and the text at 34;
        // change them together.
        return { fontMetrics().horizontalAdvance(text()) + 16 + 6 + 2 * 12, 34 };
    }
    // The layout may not squeeze a chip below its full label; when the chips need more width than
    // there is, the row grows and scrolls instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // QAbstractButton calls this on a click and would toggle the chip. Left empty, it leaves the
    // state to refresh().
    void nextCheckState() override { }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // Half a pixel in on each side, so that a thin outline falls on whole pixels and is not
        // cut by the widget's edge.
        KitPainting::roundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10.0,
                                selected ? kCatalogGreen : QColor(Qt::white),
                                selected ? QColor() : kCatalogLine);
        const QColor ink = selected ? QColor(Qt::white) : kCatalogInk;
        const QColor iconInk = selected ? QColor(Qt::white) : kCatalogGrey;
        painter.drawPixmap(QRect(12, (height() - 16) / 2, 16, 16),
                           KitIcon::pixmap(m_iconName, iconInk, 16, devicePixelRatioF()));
        painter.setPen(ink);
        painter.drawText(rect().adjusted(12 + 16 + 6, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    QString m_iconName;
};

QLabel *catalogCentredLabel(const QString &text, AppTextStyle style, QColor ink, QWidget *parent)
{
    QLabel *label = KitText::label(text, style, parent);
    KitText::setColor(label, ink);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

CatalogPanel::CatalogPanel(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This creates m_header, so it has to come before the header is added to the column.
    // buildStates() in turn has to run before refresh(), which uses the grid, the model and the
    // pages.
    buildHeader();
    column->addWidget(m_header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    column->addWidget(divider);
    column->addWidget(buildStates(), 1);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchPauseMs);
    // The timer is the panel's child: once the panel is gone, a pending search writes nothing.
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_container.read(salesProductSearchQueryProvider)->setState(searchField()->text());
        refresh();
    });
    // start() restarts a running timer, so the search waits for a pause in typing: edits at 0 and
    // 200 ms lead to one search at 500 ms.
    connect(m_header, &PosHeader::searchTextEdited, this, [this] { m_searchTimer->start(); });
    {
        // The field takes over the search text the provider already holds. Its signals are blocked
        // meanwhile, so that filling it in does not pass for typing and start the timer.
        const QSignalBlocker block(searchField());
        searchField()->setText(m_container.read(salesProductSearchQueryProvider)->state());
    }

    // The products screen's list is among these because shownList() can fall back on it. The
    // explicit element type is needed because the entries are taken through their common base. One
    // action can change several providers, as the clear button does, so the handler schedules a
    // redraw instead of refreshing on the spot.
    for (const ProviderBase *p : std::initializer_list<const ProviderBase *> {
                 &salesProductsControllerProvider, &productsControllerProvider,
                 &productLoadingMoreProvider, &productCategoriesProvider,
                 &salesProductSearchQueryProvider, &salesProductCategoryFilterProvider,
                 &salesProductStockFilterProvider, &salesProductSortProvider })
        m_container.listen(*p, this, [this] { m_redraw.schedule(); });
    // The listeners report later changes; this call fills the panel from the state the providers
    // have now.
    refresh();
}

CatalogPanel::~CatalogPanel() = default;

QLineEdit *CatalogPanel::searchField() const
{
    return m_header->searchField();
}

void CatalogPanel::buildHeader()
{
    m_header = new PosHeader(QStringLiteral("Satış"), this);
    m_header->setSearchHint(QStringLiteral("Ürün ara..."));
    m_header->setShowRefresh(false);
    m_header->setShowRealtimeStatus(false);
    m_header->setShowSettings(false);
    // The header merely asks for its search to be opened or closed; it is the panel that applies
    // it.
    connect(m_header, &PosHeader::searchToggleRequested, this, [this](bool open) {
        m_header->setSearchOpen(open);
    });

    m_filterButton = ProductTileGrid::barButton(QStringLiteral("Ürün filtreleri"), m_header);
    m_filterDot = ProductTileGrid::filterDot(m_filterButton, kCatalogGreen);
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        showProductFilters(*m_container.read(productCategoriesProvider));
    });
    m_header->addAction(m_filterButton);

    m_clearButton = ProductTileGrid::barButton(QStringLiteral("Filtreleri Temizle"), m_header);
    m_clearButton->setIcon(KitIcon::icon(QStringLiteral("close"), kCatalogRed, 22));
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        // The search text is left alone. After this the button hides itself, yet isNarrowed()
        // stays true while a search is in force.
        m_container.read(salesProductCategoryFilterProvider)->setState(std::nullopt);
        m_container.read(salesProductStockFilterProvider)->setState(std::nullopt);
        m_container.read(salesProductSortProvider)->setState(std::nullopt);
    });
    m_header->addAction(m_clearButton);

    m_cameraButton = ProductTileGrid::barButton(QStringLiteral("Kamera Tarayıcı"), m_header);
    m_cameraButton->setIcon(KitIcon::icon(QStringLiteral("camera"), kCatalogGrey, 22));
    connect(m_cameraButton, &QToolButton::clicked, this, [this] {
        if (!m_cameraScanner)
            return;
        // The list is read when a code arrives, not when the scanner opens, so the signal carries
        // the products loaded by then. With no scanner set, the button does nothing.
        m_cameraScanner(this, [this](const QString &code) {
            // Only a list the counter's provider holds goes with the code; without one the code
            // is dropped.
            const auto list = m_container.read(salesProductsControllerProvider)->state();
            if (const QList<ProductEntity> *shown = list.valueOrNull())
                Q_EMIT cameraCodeScanned(code, *shown);
        });
    });
    m_header->addAction(m_cameraButton);

    m_historyButton = ProductTileGrid::barButton(QStringLiteral("Satış Geçmişi"), m_header);
    m_historyButton->setIcon(KitIcon::icon(QStringLiteral("history"), kCatalogGrey, 22));
    connect(m_historyButton, &QToolButton::clicked, this, &CatalogPanel::historyRequested);
    m_header->addAction(m_historyButton);

    auto *scroll = new QScrollArea;
    scroll->setFixedHeight(kChipRowHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_chipRow = new QWidget;
    m_chipRow->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 4, 0, 4);
    m_chipLayout->setSpacing(8);
    // This stretch stays the last item of the layout and keeps the chips to the left.
    // rebuildChips() relies on it when it inserts at count() - 1.
    m_chipLayout->addStretch(1);
    // The row already has its layout at this point, as QScrollArea requires of the widget it is
    // given. Chips may still be added to that layout later.
    scroll->setWidget(m_chipRow);
    scroll->viewport()->setAutoFillBackground(false);
    m_header->setFilters(scroll);
    // Puts up the "Tümü" chip alone; the categories follow with the first refresh().
    rebuildChips({});
}

QWidget *CatalogPanel::buildStates()
{
    m_states = new QStackedWidget(this);

    QWidget *loading = ProductTileGrid::loadingState(kCatalogGreen);

    auto *error = new QWidget;
    {
        auto *box = new QVBoxLayout(error);
        box->addStretch(1);
        QColor faded = kCatalogRed;
        faded.setAlphaF(0.6);
        box->addWidget(ProductTileGrid::stateIcon(
                QStringLiteral("cloud_off"), faded, 56, devicePixelRatioF(), error));
        box->addWidget(catalogCentredLabel(QStringLiteral("Ürünler yüklenemedi"),
                                           AppTextStyle::titleMedium, kCatalogInk, error));
        box->addWidget(catalogCentredLabel(QStringLiteral("Veritabanı bağlantısını kontrol edin."),
                                           AppTextStyle::bodyMedium, kCatalogGrey, error));
        box->addStretch(1);
    }

    auto *empty = new QWidget;
    {
        auto *box = new QVBoxLayout(empty);
        box->addStretch(1);
        box->addWidget(ProductTileGrid::stateIcon(
                QStringLiteral("box"), AppColors::hint, 80, devicePixelRatioF(), empty));
        // Title and hint start out blank because their wording depends on whether the list is
        // narrowed; refresh() fills them in when this page is due.
        m_emptyTitle = catalogCentredLabel(QString(), AppTextStyle::titleMedium, kCatalogInk, empty);
        box->addWidget(m_emptyTitle);
        m_emptyHint = catalogCentredLabel(QString(), AppTextStyle::bodyMedium, kCatalogGrey, empty);
        box->addWidget(m_emptyHint);
        m_addProductButton = new QPushButton(QStringLiteral("Ürün Ekle"), empty);
        m_addProductButton->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
        m_addProductButton->setStyleSheet(QStringLiteral(
                "QPushButton { background: #11875D; color: white; border: none;"
                " border-radius: 10px; padding: 10px 18px; font-weight: 600; }"));
        connect(m_addProductButton, &QPushButton::clicked, this, &CatalogPanel::addProductRequested);
        box->addSpacing(8);
        box->addWidget(m_addProductButton, 0, Qt::AlignCenter);
        box->addStretch(1);
    }

    m_model = new ProductListModel(this);
    m_delegate = new CatalogProductCardDelegate(this);
    m_grid = ProductTileGrid::view(m_model,
                                   m_delegate,
                                   this,
                                   QStringLiteral("QListView { background: transparent; }"
                                                  "QListView::item { padding: 0px; }"));
    // Unlike the wizard's, the counter's grid keeps its scroll bar: the cell size stays put when
    // the first page outgrows the screen.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProductTileGrid::onTap(m_grid, m_model, this, [this](const ProductEntity &product) {
        Q_EMIT productSelected(product);
    });
    m_paging = ProductTileGrid::paging(m_grid,
                                       m_container,
                                       salesProductsControllerProvider,
                                       QStringLiteral("CatalogPanel.loadNextPage"),
                                       this);

    // The order of the pages has to match the values of View, because refresh() uses int(m_view)
    // as the index: loading, error, empty, grid.
    m_states->addWidget(loading);
    m_states->addWidget(error);
    m_states->addWidget(empty);
    // The cells carry half the gap on each side, so the cards keep the full margin.
    const int inset = kGridMargin - CatalogProductCardDelegate::kGap / 2;
    // The inset is 14 - 5 = 9, and the 5 pixels a cell leaves around its card bring the margin
    // back to 14. Between two cards the two halves add up to 10.
    m_states->addWidget(ProductTileGrid::box(m_grid, QMargins(inset, inset, inset, inset)));
    return m_states;
}

QString CatalogPanel::categoryIcon(const QString &name)
{
    struct Row
    {
        const char *icon;
        const char *names[5];
    };
    // Rows with fewer than five names are padded with null pointers, which the loop below has to
    // skip. Some names are listed with and without Turkish letters, since the comparison does not
    // treat them as equal.
    static const Row table[] = {
        { "drink", { "içecek", "icecek", "meşrubat", "su", "gazoz" } },
        { "cake", { "tatlı", "tatli", "pasta" } },
        { "coffee", { "kahve", "çay", "cay", "sıcak içecek" } },
        { "food", { "yiyecek", "yemek", "fastfood", "burger", "pizza" } },
    };
    // The general lower-casing, not the Turkish one: "I" becomes "i", not "ı".
    const QString key = name.toLower().trimmed();
    // The whole name must match, not a part of it: " Pizza " is trimmed and lowered to "pizza" and
    // gives "food", while "sıcak içecek" gives "coffee" although it contains a drink name. A name
    // found in no row gets the generic icon.
    for (const Row &row : table) {
        for (const char *n : row.names) {
            if (n && key == QString::fromUtf8(n))
                return QString::fromLatin1(row.icon);
        }
    }
    return QStringLiteral("category");
}

CatalogPanel::Filters CatalogPanel::currentFilters() const
{
    return { m_container.read(salesProductCategoryFilterProvider)->state(),
             m_container.read(salesProductStockFilterProvider)->state(),
             m_container.read(salesProductSortProvider)->state() };
}

bool CatalogPanel::isNarrowed() const
{
    const Filters f = currentFilters();
    // The optionals are tested for being set, not for their content. Unlike the filtered flag in
    // refresh(), this counts the search text too, so a search without results reads as "nothing
    // found" and not as an empty catalogue.
    return f.category || f.stockFilter || f.sortBy
            || !m_container.read(salesProductSearchQueryProvider)->state().isEmpty();
}

QString CatalogPanel::emptyTitle() const
{
    // This is the label's present text: blank until the empty page is first shown, and afterwards
    // the last title it had, even while another page is visible.
    return m_emptyTitle->text();
}

void CatalogPanel::setCategory(const std::optional<QString> &category)
{
    m_container.read(salesProductCategoryFilterProvider)->setState(category);
    // A tap on the chip already selected changes no provider, so the chips are set here too.
    m_redraw.schedule();
}

void CatalogPanel::showProductFilters(const QStringList &categories)
{
    if (!m_filterDialog)
        return;
    // The dialog gets a copy of the present choice and hands back a complete one, so an unset
    // field in it clears that filter.
    m_filterDialog(this, categories, currentFilters(), [this](const Filters &chosen) {
        m_container.read(salesProductCategoryFilterProvider)->setState(chosen.category);
        m_container.read(salesProductStockFilterProvider)->setState(chosen.stockFilter);
        m_container.read(salesProductSortProvider)->setState(chosen.sortBy);
    });
}

void CatalogPanel::rebuildChips(const QStringList &categories)
{
    // refresh() comes here on each run, and unchanged names leave the chips in place. The first
    // test lets the very first call through, when the empty list equals the empty m_chipNames but
    // no chip exists yet.
    if (!m_chips.isEmpty() && categories == m_chipNames)
        return;
    // A deleted widget also leaves its layout, so just the stretch remains and the new chips start
    // at index 0.
    qDeleteAll(m_chips);
    m_chips.clear();
    m_chipNames = categories;
    auto add = [this](const QString &label, const QString &icon, std::optional<QString> category) {
        auto *chip = new CatalogCategoryChip(label, icon, m_chipRow);
        // The category is captured by value, because the lambda outlives this call. "Tümü" carries
        // no value, so a tap on it clears the category.
        connect(chip, &QAbstractButton::clicked, this, [this, category] { setCategory(category); });
        m_chipLayout->insertWidget(m_chipLayout->count() - 1, chip);
        m_chips << chip;
    };
    add(QStringLiteral("Tümü"), QStringLiteral("grid"), std::nullopt);
    for (const QString &name : categories)
        add(name, categoryIcon(name), name);
}

std::optional<QList<ProductEntity>> CatalogPanel::shownList() const
{
    // The state is kept in a local variable while the pointer taken from it is in use. The list is
    // returned by value, which for a QList shares the data and copies no products.
    const auto counter = m_container.read(salesProductsControllerProvider)->state();
    if (const QList<ProductEntity> *list = counter.valueOrNull())
        return *list;
    if (m_container.read(salesProductSearchQueryProvider)->state().isEmpty()
        && !m_container.read(salesProductCategoryFilterProvider)->state()) {
        // While the counter's own list is not there yet (its first load, or after a failure),
        // the products screen's list stands in.
        const auto standBy = m_container.read(productsControllerProvider)->state();
        if (const QList<ProductEntity> *list = standBy.valueOrNull())
            return *list;
    }
    return std::nullopt;
}

void CatalogPanel::refresh()
{
    const Filters filters = currentFilters();
    const bool filtered = filters.category || filters.stockFilter || filters.sortBy;
    m_filterButton->setIcon(
            KitIcon::icon(QStringLiteral("filter"), filtered ? kCatalogGreen : kCatalogGrey, 22));
    m_filterButton->setToolTip(filters.category
                                       ? QStringLiteral("Filtre: ") + *filters.category
                                       : QStringLiteral("Ürün filtreleri"));
    m_filterDot->setVisible(filtered);
    m_clearButton->setVisible(filtered);

    // The chips are brought up to date before they are checked, so that there is exactly one more
    // chip than names.
    rebuildChips(*m_container.read(productCategoriesProvider));
    // Chip 0 is "Tümü" and chip i stands for name i - 1: with the names Kahve and Çay and the
    // filter Çay, chip 2 is checked. A category missing from the names leaves all chips unchecked.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == 0 ? !filters.category
                                      : filters.category == m_chipNames.at(i - 1));

    const auto counter = m_container.read(salesProductsControllerProvider)->state();
    const std::optional<QList<ProductEntity>> shown = shownList();
    m_view = ProductTileGrid::viewOf(
            shown ? &*shown : nullptr, counter.isLoading(), counter.hasError());
    // The list is dereferenced for the grid view alone, so viewOf may answer grid only when it was
    // given a list. For the other pages the model is emptied.
    m_model->setProducts(m_view == View::grid ? *shown : QList<ProductEntity>());
    if (m_view == View::empty) {
        const bool narrowed = isNarrowed();
        m_emptyTitle->setText(narrowed ? QStringLiteral("Sonuç bulunamadı")
                                       : QStringLiteral("Henüz ürün eklenmemiş"));
        m_emptyHint->setText(narrowed ? QStringLiteral("Arama veya filtre kriterlerini değiştirin")
                                      : QStringLiteral("Kataloga ürün eklemek için Kaydır"));
        // Adding a product is offered for a truly empty catalogue, not when a search or filter
        // hides what is there.
        m_addProductButton->setVisible(!narrowed);
    }
    m_model->setLoadingMore(m_view == View::grid
                            && m_container.read(productLoadingMoreProvider)->state());
    m_states->setCurrentIndex(int(m_view));
    layoutGrid();
    // The paging check comes last, once the products, the visible page and the cell size are in
    // place, since whether another page is due depends on how far the cells fill the grid.
    m_paging->check();
}

void CatalogPanel::layoutGrid()
{
    const std::optional<QSize> cell = ProductTileGrid::cellSize(m_grid->viewport()->width(),
                                                                kMaxCardWidth,
                                                                CatalogProductCardDelegate::kGap,
                                                                kCardAspect);
    // Without a usable size, or with the same one as before, nothing is touched, which spares the
    // grid a new layout on each refresh.
    if (!cell || *cell == m_delegate->cellSize())
        return;
    // The delegate gets the size first, because setGridSize() makes the view lay out again and its
    // size hints must already agree with the grid.
    m_delegate->setCellSize(*cell);
    m_grid->setGridSize(*cell);
}

bool CatalogPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The number of columns and the card width depend on the viewport's width, so a resize works
    // out the cells anew. The event is passed on, not consumed, and the viewport still handles its
    // own resize.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    return QWidget::eventFilter(watched, event);
}

} // namespace korvane
