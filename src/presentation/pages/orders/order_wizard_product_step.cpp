/*
 * Two sources drive this page of the wizard: the catalogue providers, whose changes are gathered
 * into one refresh(), and the wizard state, whose changed signal updates the top bar, the steppers
 * and the painted quantities. refresh() picks the page to show, fills the model, sizes the cells
 * and then lines up a stepper over each listed product in the cart. Taps, stepper clicks and typed
 * searches write to the state or to a provider, and the display follows from the notifications.
 * The steppers are plain children of the grid's viewport, so they must be placed again after a
 * scroll, a resize or a list change.
 */
#include "presentation/pages/orders/order_wizard_product_step.h"

#include "domain/services/detached_task.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_line_stepper.h"
#include "presentation/pages/orders/order_wizard_product_card.h"
#include "presentation/pages/orders/order_wizard_scan_input.h"
#include "presentation/pages/orders/order_wizard_weight_dialog.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/pages/sales/sale_scan_entry.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/paged_list_controller.h"
#include "presentation/widgets/product_filter_sort_dialog.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/product_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kProductStepGreen { 0x16, 0xA3, 0x4A };
const QColor kProductStepGrey { 0x64, 0x74, 0x8B };
const QColor kProductStepRed { 0xDC, 0x26, 0x26 };
constexpr int kProductStepMargin = 14;
constexpr auto kOutOfStockNoticeMs = std::chrono::milliseconds(2000);

// Wraps the shared bar button so that the icon buttons of this bar get the same grey and icon
// size.
QToolButton *productStepButton(const QString &icon, const QString &tip, QWidget *parent)
{
    QToolButton *button = ProductTileGrid::barButton(tip, parent);
    button->setIcon(KitIcon::icon(icon, kProductStepGrey, 22));
    return button;
}

} // namespace

// Both builders must run before the listeners are attached and before refresh(), because those
// dereference the widgets the builders create.
OrderWizardProductStep::OrderWizardProductStep(OrderCreationDialogState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(buildStates(), 1);

    Container &container = m_state.container();
    // One user action can change several of these providers; scheduling through m_redraw instead
    // of calling refresh() directly lets such a burst end in one rebuild.
    for (const ProviderBase *p : std::initializer_list<const ProviderBase *> {
                 &ordersProductsControllerProvider, &productLoadingMoreProvider,
                 &ordersProductCategoryFilterProvider, &ordersProductStockFilterProvider,
                 &ordersProductSortProvider })
        container.listen(*p, this, [this] { m_redraw.schedule(); });
    // Cart changes do not alter the product list, so the full refresh() is skipped. The viewport
    // still needs a repaint because the delegate asks the state for quantities while painting, and
    // no model signal tells the view that they changed.
    connect(&m_state, &OrderCreationDialogState::changed, this, [this] {
        refreshTopBar();
        syncSteppers();
        m_grid->viewport()->update();
    });
    refresh();
}

OrderWizardProductStep::~OrderWizardProductStep() = default;

// Builds both faces of the bar in one row: the search button with the category chip, and the
// search field with its close button. refreshTopBar() shows one pair at a time, while the filter
// and camera buttons stay.
QWidget *OrderWizardProductStep::buildTopBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kProductStepMargin, 10, kProductStepMargin, 10);
    row->setSpacing(8);

    m_searchButton = productStepButton(QStringLiteral("search"), QStringLiteral("Ara"), bar);
    connect(m_searchButton, &QToolButton::clicked, this, [this] { m_state.setSearchOpen(true); });
    row->addWidget(m_searchButton);
    m_categoryChip = new QPushButton(bar);
    m_categoryChip->setCursor(Qt::PointingHandCursor);
    m_categoryChip->setStyleSheet(QStringLiteral(
            "QPushButton { background: #F0FDF4; color: #15803D; border: 1px solid #BBF7D0;"
            " border-radius: 10px; padding: 8px 14px; font-weight: 600; text-align: left; }"));
    connect(m_categoryChip, &QPushButton::clicked, this, &OrderWizardProductStep::showFilters);
    row->addWidget(m_categoryChip, 1);

    m_searchField = new QLineEdit(bar);
    m_searchField->setPlaceholderText(QStringLiteral("Ürün ara..."));
    m_searchField->setClearButtonEnabled(false);
    m_searchField->setMinimumHeight(40);
    // The filter reports the field's focus to the state, where OrderWizardScanInput reads it to
    // leave keystrokes alone while the user types a search.
    m_searchField->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so when refreshTopBar() copies
    // the state's text into the field, this handler does not run and the search query is not
    // written back.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.setSearchController(text);
        m_state.container().read(ordersProductSearchQueryProvider)->setState(text);
    });
    row->addWidget(m_searchField, 1);
    m_searchClose = productStepButton(QStringLiteral("close"), QStringLiteral("Aramayı Kapat"), bar);
    // Closing has to empty both copies of the search, the text in the state and the query in the
    // provider; with the second left behind, the list would stay narrowed with no field on show to
    // explain it.
    connect(m_searchClose, &QToolButton::clicked, this, [this] {
        m_state.setSearchOpen(false);
        m_state.setSearchController(QString());
        m_state.container().read(ordersProductSearchQueryProvider)->setState(QString());
    });
    row->addWidget(m_searchClose);

    m_filterButton = productStepButton(QStringLiteral("tune"), QStringLiteral("Sıralama ve Filtreler"),
                                       bar);
    m_filterDot = ProductTileGrid::filterDot(m_filterButton, kProductStepGreen);
    connect(m_filterButton, &QToolButton::clicked, this, &OrderWizardProductStep::showFilters);
    row->addWidget(m_filterButton);

    m_cameraButton = productStepButton(QStringLiteral("camera"), QStringLiteral("Kamera Tarayıcı"),
                                       bar);
    connect(m_cameraButton, &QToolButton::clicked, this, [this] {
        // The callback may run after this step is gone, so it holds a QPointer instead of a bare
        // this. A code that arrives without a step or a scan input is dropped.
        BarcodeScannerDialog::show([self = QPointer(this)](const QString &code) {
            if (self && self->m_scanInput)
                self->m_scanInput->_handleBarcodeSubmit(code);
        });
    });
    row->addWidget(m_cameraButton);
    return bar;
}

// Builds the four pages of the stack and the grid's model, delegate and paging. It must run before
// anything calls refreshTopBar()'s companions refresh(), layoutGrid() or syncSteppers(), which use
// these members unchecked.
QWidget *OrderWizardProductStep::buildStates()
{
    m_states = new QStackedWidget(this);
    QWidget *loading = ProductTileGrid::loadingState(kProductStepGreen);
    // Plainer than the counter's failure and empty states: the wizard offers no way to add a
    // product, and its failure names the cause.
    auto *error = new QWidget;
    {
        auto *box = new QVBoxLayout(error);
        box->addStretch(1);
        m_errorLabel = KitText::label(QString(), AppTextStyle::bodyLarge, error);
        KitText::setColor(m_errorLabel, kProductStepRed);
        m_errorLabel->setAlignment(Qt::AlignCenter);
        m_errorLabel->setWordWrap(true);
        box->addWidget(m_errorLabel);
        box->addStretch(1);
    }
    auto *empty = new QWidget;
    {
        auto *box = new QVBoxLayout(empty);
        box->addStretch(1);
        box->addWidget(ProductTileGrid::stateIcon(
                QStringLiteral("box"), kProductStepGrey, 72, devicePixelRatioF(), empty));
        QLabel *text = KitText::label(QStringLiteral("Eşleşen ürün bulunamadı."),
                                      AppTextStyle::titleMedium, empty);
        KitText::setColor(text, kProductStepGrey);
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        box->addStretch(1);
    }
    m_model = new ProductListModel(this);
    // The delegate gets a lookup into the state instead of a stored number, so a repaint is enough
    // to show a new quantity.
    m_delegate = new OrderWizardProductCardDelegate(
            [this](const QString &id) { return m_state.quantityOf(id); }, this);
    m_grid = ProductTileGrid::view(
            m_model, m_delegate, this, QStringLiteral("QListView { background: transparent; }"));
    // The handler is a coroutine that may wait for the weight dialog, so it is handed to
    // runDetached() and the click returns at once.
    ProductTileGrid::onTap(m_grid, m_model, this, [this](const ProductEntity &product) {
        runDetached(_handleProductTap(product), QStringLiteral("OrderWizardProductStep.tap"));
    });
    m_paging = ProductTileGrid::paging(m_grid,
                                       m_state.container(),
                                       ordersProductsControllerProvider,
                                       QStringLiteral("OrderWizardProductStep.loadNextPage"),
                                       this);
    // Besides moving the steppers along with their cards, the handler stores the scroll position
    // in the wizard state.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_state.setProductScrollPosition(value);
        placeSteppers();
    });

    // refresh() selects the page with int(m_view), so the order of these four calls must match the
    // values of View: loading, error, empty, grid. Adding a page in between would shift the ones
    // after it.
    m_states->addWidget(loading);
    m_states->addWidget(error);
    m_states->addWidget(empty);
    // Half a card gap is taken off the margin, on the footing that a cell carries that half gap
    // around its card; the card edges then line up with the top bar's margin of 14.
    const int inset = kProductStepMargin - OrderWizardProductCardDelegate::kGap / 2;
    m_states->addWidget(ProductTileGrid::box(m_grid, QMargins(inset, 0, inset, inset)));
    return m_states;
}

// Copies the state into the top bar. It runs on each change of the state as well as from
// refresh(), so it must stay cheap and must not write to the state.
void OrderWizardProductStep::refreshTopBar()
{
    const bool searchOpen = m_state._isSearchOpen();
    m_searchButton->setVisible(!searchOpen);
    m_categoryChip->setVisible(!searchOpen);
    m_searchField->setVisible(searchOpen);
    m_searchClose->setVisible(searchOpen);
    // The text is set only when it differs, because setText() moves the cursor to the end; without
    // the test, a correction typed in the middle of a word would throw the cursor there after each
    // key.
    if (m_searchField->text() != m_state._searchController())
        m_searchField->setText(m_state._searchController());

    Container &container = m_state.container();
    // An absent category and an empty one both read "Tümü" on the chip, though the empty one still
    // lights the filter dot below.
    const std::optional<QString> category = container.read(ordersProductCategoryFilterProvider)->state();
    m_categoryChip->setText(QStringLiteral("Kategori: ")
                            + (category && !category->isEmpty() ? *category
                                                                 : QStringLiteral("Tümü")));
    // An empty text counts as a filter set: the dot shows whatever narrows the list.
    const bool filtered = category || container.read(ordersProductStockFilterProvider)->state()
            || container.read(ordersProductSortProvider)->state();
    m_filterDot->setVisible(filtered);
}

// Rebuilds the page from the catalogue. The order matters: the model needs its rows and the grid
// its cell size before steppers can be matched and placed, and the paging check comes last, when
// the grid has its new content.
void OrderWizardProductStep::refresh()
{
    refreshTopBar();
    const auto catalogue = m_state.container().read(ordersProductsControllerProvider)->state();
    const QList<ProductEntity> *list = catalogue.valueOrNull();
    m_view = ProductTileGrid::viewOf(list, catalogue.isLoading(), catalogue.hasError());
    if (m_view == View::error)
        m_errorLabel->setText(QStringLiteral("Ürünler yüklenemedi: ") + catalogue.error().message);
    // The list is dereferenced only in the grid view. The other views empty the model, and
    // syncSteppers() then finds no listed product and removes the steppers.
    m_model->setProducts(m_view == View::grid ? *list : QList<ProductEntity>());
    m_model->setLoadingMore(m_view == View::grid
                            && m_state.container().read(productLoadingMoreProvider)->state());
    m_states->setCurrentIndex(int(m_view));
    layoutGrid();
    syncSteppers();
    m_paging->check();
}

// Fits the cell size to the viewport's width. Called from refresh() and, through eventFilter(), on
// a resize of the viewport.
void OrderWizardProductStep::layoutGrid()
{
    const std::optional<QSize> cell
            = ProductTileGrid::cellSize(m_grid->viewport()->width(),
                                        OrderWizardProductCardDelegate::kMaxCardWidth,
                                        OrderWizardProductCardDelegate::kGap,
                                        OrderWizardProductCardDelegate::kAspect);
    // Without a usable cell size the grid and the steppers keep their present geometry until a
    // later call succeeds.
    if (!cell)
        return;
    // The delegate and the view must agree on the size, so both are set together, and only on a
    // real change, since setGridSize() makes the view lay out its items again.
    if (*cell != m_delegate->cellSize()) {
        m_delegate->setCellSize(*cell);
        m_grid->setGridSize(*cell);
    }
    placeSteppers();
}

// Brings m_steppers in line with the model and the cart in two passes: the first creates or
// updates the steppers that are wanted, the second drops the rest. Existing steppers are kept and
// not rebuilt, so one the user is working in survives the change it caused.
void OrderWizardProductStep::syncSteppers()
{
    // One stepper for each listed product that has a line; the others go.
    QSet<QString> wanted;
    for (const ProductEntity &product : m_model->products()) {
        const double quantity = m_state.quantityOf(product.id);
        if (quantity <= 0)
            continue;
        wanted.insert(product.id);
        OrderWizardLineStepper *stepper = m_steppers.value(product.id);
        if (!stepper) {
            stepper = new OrderWizardLineStepper(quantity, m_grid->viewport());
            const QString id = product.id;
            // The handlers capture the id and look the line up at the moment of the click, so they
            // pass on the record the cart holds then. If the line is gone by that time the lookup
            // is empty and the click does nothing.
            const auto lineProduct = [this, id]() -> std::optional<ProductEntity> {
                for (const OrderCartLine &line : m_state._cart()) {
                    if (line.product.id == id)
                        return line.product;
                }
                return std::nullopt;
            };
            // The card's stepper moves by one for every product, weighed ones too.
            connect(stepper, &OrderWizardLineStepper::plusClicked, this, [this, id, lineProduct] {
                if (const auto p = lineProduct())
                    m_state.setQuantity(*p, m_state.quantityOf(id) + 1);
            });
            connect(stepper, &OrderWizardLineStepper::minusClicked, this, [this, id, lineProduct] {
                // The threshold absorbs rounding remainders and covers weighed lines below one
                // kilogram: 1.5 goes to 0.5 and stays, 1 goes to 0 and 0.75 to -0.25, and both of
                // these remove the line.
                const double next = m_state.quantityOf(id) - 1;
                if (next <= 0.0001)
                    m_state.removeProduct(id);
                else if (const auto p = lineProduct())
                    m_state.setQuantity(*p, next);
            });
            connect(stepper, &OrderWizardLineStepper::quantityEntered, this,
                    [this, lineProduct](double quantity) {
                        if (const auto p = lineProduct())
                            m_state.setQuantity(*p, quantity);
                    });
            connect(stepper, &OrderWizardLineStepper::removeRequested, this,
                    [this, id] { m_state.removeProduct(id); });
            m_steppers.insert(product.id, stepper);
            stepper->show();
        }
        // Runs for new and existing steppers alike, so a quantity changed by a scan or a tap shows
        // here too.
        stepper->setQuantity(quantity);
    }
    for (auto it = m_steppers.begin(); it != m_steppers.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // This can run inside a signal of the very stepper being dropped, as when its minus button
        // removes the line, so deleting it directly would destroy the sender in the middle of its
        // emission. It is hidden as well because the deletion waits for the event loop. erase()
        // returns the next entry, which is why this branch does not advance the iterator.
        it.value()->deleteLater();
        it.value()->hide();
        it = m_steppers.erase(it);
    }
    placeSteppers();
}

// Moves each stepper to the stepper area of its card. visualRect() gives viewport coordinates, the
// same ones the steppers use as children of the viewport, so no mapping is needed. A product
// without a row gets an empty rectangle and its stepper is hidden.
void OrderWizardProductStep::placeSteppers()
{
    for (auto it = m_steppers.cbegin(); it != m_steppers.cend(); ++it) {
        const int row = m_model->rowOf(it.key());
        const QRect cell = row >= 0 ? m_grid->visualRect(m_model->index(row)) : QRect();
        if (cell.isEmpty()) {
            it.value()->hide();
            continue;
        }
        it.value()->setGeometry(OrderWizardProductCardDelegate::geometry(cell).stepper);
        it.value()->show();
    }
}

OrderWizardLineStepper *OrderWizardProductStep::stepperOf(const QString &productId) const
{
    return m_steppers.value(productId);
}

// Watches the grid's viewport for its size and the search field for its focus. It passes the
// events on to the base class and does not consume them itself.
bool OrderWizardProductStep::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    if (watched == m_searchField) {
        // Hide counts as losing the focus, so closing the search cannot leave the flag set; while
        // it is set, canHandleBarcodeScan() refuses scans.
        if (event->type() == QEvent::FocusIn)
            m_state.setSearchFocused(true);
        else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            m_state.setSearchFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Shared by the category chip and the filter button. The constructor listens to the three filter
// providers passed here, so a change to one of them comes back through refresh().
void OrderWizardProductStep::showFilters()
{
    Container &container = m_state.container();
    runDetached(ProductFilterSortDialog::showForSettings(
                        window(), container, *container.read(productCategoriesProvider),
                        { ordersProductCategoryFilterProvider, ordersProductSortProvider,
                          ordersProductStockFilterProvider }),
                QStringLiteral("OrderWizardProductStep.filters"));
}

// Takes the product by value because the coroutine may still need it after the weight dialog, when
// the caller's copy could be gone. Stock is judged by the tapped record, while the quantity is
// written with the record the line already holds.
QCoro::Task<> OrderWizardProductStep::_handleProductTap(ProductEntity product)
{
    // The line keeps the record it was started with.
    ProductEntity key = product;
    for (const OrderCartLine &line : m_state._cart()) {
        if (line.product.id == product.id)
            key = line.product;
    }
    const double current = m_state.quantityOf(product.id);
    // Only a stock of zero or less stops the tap; the amount in the cart is compared with the
    // stock at submission.
    if (product.quantity.toDouble() <= 0) {
        AppNotification notice;
        notice.text = u'"' + product.name + QStringLiteral("\" stokta bulunmamaktadır (Stok: ")
                + NumberFormatting::toTurkishQuantity(product.quantity.toDouble())
                + QStringLiteral(").");
        notice.backgroundColor = kProductStepRed;
        notice.duration = kOutOfStockNoticeMs;
        AppNotificationHost::show(notice);
        co_return;
    }
    if (product.saleType == QStringLiteral("weighed")) {
        QPointer self(this);
        OrderCreationDialogState *state = &m_state;
        const std::optional<double> kilograms
                = co_await OrderWizardWeightDialog::ask(window(), product, current);
        // The step or the wizard may have closed during the wait, so self is tested before
        // anything else is read. A cancelled dialog and a weight of zero or less leave the cart as
        // it was.
        if (!self || !state->isOpen() || !kilograms || *kilograms <= 0)
            co_return;
        // The entered weight replaces the line's quantity, unlike the piece count below: a line of
        // 1.2 answered with 0.5 becomes 0.5, while a line of 2 pieces becomes 3.
        state->setQuantity(key, *kilograms);
        co_return;
    }
    m_state.setQuantity(key, current + 1);
}

} // namespace korvane
