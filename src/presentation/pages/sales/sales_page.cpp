#include "presentation/pages/sales/sales_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/earchive/create_gib_invoice_dialog.h"
#include "presentation/pages/sales/catalogue_panel.h"
#include "presentation/pages/sales/checkout_section.h"
#include "presentation/pages/sales/live_scale_dialog.h"
#include "presentation/pages/sales/sale_completion.h"
#include "presentation/pages/sales/sale_scan_entry.h"
#include "presentation/pages/sales/sales_tab_bar.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "presentation/widgets/product_filter_sort_dialog.h"
#include "providers/app/database_providers.h"
#include "providers/app/shell_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/sales/sales_flow_controller.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor salesPageDivider { 0xE2, 0xE8, 0xF0 };

// Swallows every pointer event over the screen while a sale is being completed; it takes no
// focus, so keys (and with them the scanner) still reach the screen.
class SalesInputBlocker final : public QWidget
{
public:
    explicit SalesInputBlocker(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("salesInputBlocker"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

SalesPage::SalesPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_flow(container.read(salesFlowProvider))
{
    setObjectName(QStringLiteral("salesPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    m_catalog = new CatalogPanel(container);
    row->addWidget(m_catalog, 3);
    m_divider = new QWidget;
    m_divider->setObjectName(QStringLiteral("salesPaneDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, salesPageDivider);
    m_divider->setPalette(line);
    row->addWidget(m_divider);
    m_cart = new CartPanel(cartActions());
    row->addWidget(m_cart, 2);
    m_completion = new SaleCompletion(container, this, this);
    m_completion->setInvoiceAction(
            [this, box = QPointer<Container>(&container)](const SaleEntity &sale,
                                                          std::optional<CustomerEntity> customer) {
                if (!box)
                    return;
                runDetached(CreateGibInvoiceDialog::show(this, box, std::move(customer), sale,
                                                         sale.totalAmount),
                            QStringLiteral("sales_page_invoice"));
            });
    m_checkout = new CheckoutSection(container);
    // The checkout has already written its payment choice into the cart when it asks for the
    // sale, so the completion reads the cart as it stands.
    m_checkout->setActions(CheckoutSection::Actions::forCart(m_flow, [this] {
        runDetached(m_completion->submitSale(), QStringLiteral("sales_page_submit"));
    }));
    m_cart->setFooter(m_checkout);

    m_tabs = new SalesTabBar;
    column->addWidget(m_tabs);
    connect(m_tabs, &SalesTabBar::tabTapped, this, &SalesPage::showTab);

    m_blocker = new SalesInputBlocker(this);

    m_catalog->setFilterDialog([this](QWidget *host,
                                      const QStringList &categories,
                                      const CatalogPanel::Filters &,
                                      std::function<void(const CatalogPanel::Filters &)>) {
        runDetached(ProductFilterSortDialog::showForSettings(host,
                                                             m_container,
                                                             categories,
                                                             { salesProductCategoryFilterProvider,
                                                               salesProductSortProvider,
                                                               salesProductStockFilterProvider }),
                    QStringLiteral("sales_page_filter_dialog"));
    });
    m_catalog->setCameraScanner([](QWidget *, std::function<void(const QString &)> onCode) {
        BarcodeScannerDialog::show(std::move(onCode));
    });
    connect(m_catalog, &CatalogPanel::productSelected, this, [this](const ProductEntity &p) {
        runDetached(handleProductSelected(p), QStringLiteral("sales_page_product_selected"));
    });
    connect(m_catalog,
            &CatalogPanel::cameraCodeScanned,
            this,
            [this](const QString &code, const QList<ProductEntity> &) {
                runDetached(handleBarcodeSubmit(code), QStringLiteral("sales_page_barcode"));
            });
    connect(m_catalog, &CatalogPanel::historyRequested, this, &SalesPage::historyRequested);
    connect(m_catalog, &CatalogPanel::addProductRequested, this, &SalesPage::addProductRequested);

    connect(m_flow.get(), &StateNotifierBase::changed, this, &SalesPage::refreshCart);
    // The checkout's customer bar shows the counter's customer list.
    container.listen(salesCustomersControllerProvider, this, [this] { refreshCart(); });

    m_scanner = new KeyboardWedgeScanner(this, [this] { return canHandleBarcodeScan(); });
    connect(m_scanner, &KeyboardWedgeScanner::scanned, this, &SalesPage::onBarcodeScanned);

    refreshCart();
    arrange();
}

SalesPage::~SalesPage() = default;

AnimatedCartTab *SalesPage::cartTab() const
{
    return m_tabs->cartIcon();
}

void SalesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void SalesPage::arrange()
{
    m_twoPane = width() >= kTwoPaneMinWidth;
    m_divider->setVisible(m_twoPane);
    m_tabs->setVisible(!m_twoPane);
    m_catalog->setVisible(m_twoPane || m_tab == 0);
    m_cart->setVisible(m_twoPane || m_tab == 1);
    m_blocker->setGeometry(rect());
    m_blocker->raise();
}

void SalesPage::showTab(int index)
{
    m_tab = index;
    m_tabs->setCurrentIndex(index);
    arrange();
}

void SalesPage::refreshCart()
{
    const SalesFlowState &state = m_flow->state();
    m_cart->setCart(state.cartQuantities, state.cartProducts);
    m_checkout->setInputs(CheckoutSection::Inputs::of(state));
    qint64 count = 0;
    for (const auto &entry : state.cartQuantities.entries())
        count += entry.second;
    m_tabs->cartIcon()->setCount(count);
    m_blocker->setVisible(state.status == SalesFlowStatus::processing);
    m_blocker->raise();
}

bool SalesPage::canHandleBarcodeScan() const
{
    return counterTakesBarcodeScan(isVisible(),
                                   HostOverlay::coversWindowOf(this),
                                   m_container.read(activeShellIndexProvider)->state());
}

bool SalesPage::ensureSalesActionPermitted(const QString &action)
{
    const CutoffMaintenanceLock *lock = m_container.read(databaseProvider)->cutoffLock();
    if (!lock || lock->isIdle())
        return true;
    showErrorNotice(QStringLiteral("Sistem Bakım Modunda: ") + action
                    + QStringLiteral(" geçici olarak durduruldu."));
    return false;
}

void SalesPage::showNotice(const QString &text, const QColor &colour, int durationMs)
{
    AppNotification notice;
    notice.text = text;
    notice.backgroundColor = colour;
    notice.duration = std::chrono::milliseconds(durationMs);
    AppNotificationHost::show(std::move(notice));
}

void SalesPage::showErrorNotice(const QString &text)
{
    AppNotification notice;
    notice.text = text;
    notice.backgroundColor = AppColors::error;
    AppNotificationHost::show(std::move(notice));
}

bool SalesPage::changeCart(const std::function<void(SalesFlowNotifier &)> &change,
                           const QString &whileCompleting)
{
    // A scan still reaches the screen while a sale is completing; the cart refuses it then, and
    // the cashier is told why in plain words rather than the cart's own refusal.
    if (m_flow->state().status == SalesFlowStatus::processing) {
        showErrorNotice(whileCompleting);
        return false;
    }
    try {
        change(*m_flow);
        return true;
    } catch (...) {
        const ErrorInfo info = ErrorInfo::from(std::current_exception());
        qCWarning(lcUi).noquote() << QStringLiteral("Cart change refused: ") + info.describe();
        showErrorNotice(info.text);
        return false;
    }
}

std::function<void(const ProductEntity &)>
SalesPage::guarded(const QString &name,
                   std::function<void(SalesFlowNotifier &, const ProductEntity &)> action)
{
    return [this, name, action = std::move(action)](const ProductEntity &product) {
        if (ensureSalesActionPermitted(name))
            changeCart([&](SalesFlowNotifier &flow) { action(flow, product); });
    };
}

CartPanel::Actions SalesPage::cartActions()
{
    return CartPanel::Actions {
        .clearCart =
                [this] {
                    if (ensureSalesActionPermitted(QStringLiteral("Sepeti temizleme")))
                        changeCart([](SalesFlowNotifier &flow) { flow.clearCart(); });
                },
        .decrement
        = guarded(QStringLiteral("Ürün azaltma"),
                  [](SalesFlowNotifier &flow, const ProductEntity &p) { flow.removeFromCart(p); }),
        // One more of a line is the same as tapping its product (a weighed one is weighed
        // again), so the tap's own guard covers it.
        .increment =
                [this](const ProductEntity &p) {
                    runDetached(handleProductSelected(p), QStringLiteral("sales_page_increment"));
                },
        .remove
        = guarded(QStringLiteral("Ürün silme"),
                  [](SalesFlowNotifier &flow, const ProductEntity &p) { flow.deleteFromCart(p); }),
        .setQuantity =
                [this](const ProductEntity &p, qint64 quantity) {
                    if (ensureSalesActionPermitted(QStringLiteral("Miktar güncelleme")))
                        changeCart(
                                [&](SalesFlowNotifier &flow) { flow.updateQuantity(p, quantity); });
                },
    };
}

QCoro::Task<> SalesPage::handleProductSelected(ProductEntity product)
{
    if (!ensureSalesActionPermitted(QStringLiteral("Ürün ekleme")))
        co_return;
    if (!product.isWeighed()) {
        changeCart([&](SalesFlowNotifier &flow) { flow.addToCart(product); });
        co_return;
    }
    QPointer<SalesPage> self = this;
    const std::optional<qint64> grams = co_await LiveScaleDialog::weigh(this, m_container, product);
    if (!self || !grams)
        co_return;
    changeCart([&](SalesFlowNotifier &flow) { flow.addMeasuredToCart(product, *grams); });
}

void SalesPage::onBarcodeScanned(const QString &code)
{
    if (!ensureSalesActionPermitted(QStringLiteral("Barkodla ürün ekleme")))
        return;
    // The scanner's characters also reached a focused search field.
    m_catalog->searchTimer()->stop();
    m_catalog->searchField()->clear();
    m_container.read(salesProductSearchQueryProvider)->setState(QString());
    runDetached(handleBarcodeSubmit(code), QStringLiteral("sales_page_barcode"));
}

QCoro::Task<> SalesPage::handleBarcodeSubmit(QString text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        co_return;
    std::optional<ProductEntity> product;
    std::optional<CustomerEntity> customer;
    try {
        auto products = m_container.read(productsControllerProvider);
        if (const auto label = counterWeightLabel(code)) {
            for (const QString &itemCode : label->lookupCodes) {
                const std::optional<ProductEntity> labelled
                        = products->findProductByIdOrBarcode(itemCode);
                if (!labelled)
                    continue;
                const WeightLabelEntry entry = weightLabelEntry(*label, *labelled);
                bool shown = true;
                switch (entry.action) {
                case WeightLabelEntry::Action::addWeighed:
                    shown = changeCart([&](SalesFlowNotifier &flow) {
                        flow.addMeasuredToCart(*labelled, entry.grams);
                    });
                    break;
                case WeightLabelEntry::Action::addOnePiece:
                    shown = changeCart([&](SalesFlowNotifier &flow) { flow.addToCart(*labelled); });
                    break;
                case WeightLabelEntry::Action::refuseBelowMinimum:
                    break;
                }
                // A refused change has shown its own reason.
                if (shown)
                    AppNotificationHost::show(entry.notice);
                co_return;
            }
        }
        product = products->findProductByIdOrBarcode(code);
        if (!product)
            customer = m_container.read(customersControllerProvider)->findByIdOrSearch(code);
    } catch (...) {
        const ErrorInfo info = ErrorInfo::from(std::current_exception());
        qCWarning(lcUi).noquote() << QStringLiteral("Barcode lookup failed for \"") + code
                        + QStringLiteral("\": ") + info.describe();
        showErrorNotice(info.text);
        co_return;
    }

    if (product && product->isWeighed()) {
        co_await handleProductSelected(*product);
    } else if (product) {
        if (changeCart([&](SalesFlowNotifier &flow) { flow.addToCart(*product); }))
            showNotice(product->name + QStringLiteral(" sepete eklendi."), AppColors::primary, 800);
    } else if (customer) {
        if (changeCart([&](SalesFlowNotifier &flow) { flow.selectCustomer(customer); },
                       QStringLiteral("Satış tamamlanırken müşteri değiştirilemez.")))
            showNotice(customer->name + QStringLiteral(" cari müşteri olarak seçildi."),
                       AppColors::primary,
                       1200);
    } else {
        showErrorNotice(QStringLiteral("Barkod ile eşleşen ürün veya müşteri bulunamadı: ") + code);
    }
}

} // namespace korvane
