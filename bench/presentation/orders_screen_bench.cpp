// The orders tab and the order wizard's product step, shown at 1366×768 on the offscreen
// platform, each beside a bare model/view list of the same rows:
//   BM_OrdersFirstPaint: the orders page opened over a copy of the cached shop of 10,000 orders
//   (see bench_shop.h), from its construction until an order card of its first page of 25 has
//   painted; BM_OrdersFirstPaint_Baseline: the same 25 orders read with one bare statement into a
//   QStandardItemModel, shown in a plain QListView until it painted with them; _CountedBaseline
//   also counts the orders by status and reads the page's lines, as the tab must.
//   BM_ProductStepPage: the wizard's product step over a copy of the cached 100,000-product
//   catalogue (see large_catalogue.h), from its construction until its grid painted with the
//   first page of 150; BM_ProductStepPage_Baseline: the statement of that page run bare into a
//   QStandardItemModel, shown in a QListView in icon mode until it painted with them.
//   BM_ScanToCart: 100 scans in a row of different products, typed by the keyboard wedge into the
//   product step's window, each until its product's line is in the wizard's cart;
//   BM_ScanToCart_Baseline: the same 100 lines put into the cart on the wizard state alone, the
//   products already in hand.
// Each round of a page starts from a cold list: the holder of the list is read afresh.

#include "../infrastructure/bench_shop.h"
#include "../infrastructure/large_catalogue.h"
#include "screen_bench.h"

#include "infrastructure/network/api_client.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_product_step.h"
#include "presentation/pages/orders/order_wizard_scan_input.h"
#include "presentation/pages/orders/orders_list_parts.h"
#include "presentation/pages/orders/orders_page.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/network_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/orders/orders_controller_providers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace korvane {
namespace {

constexpr QSize kScreenSize(1366, 768);
constexpr int kScans = 100;

// Whether a paint reached the watched widgets (those of `className` only, when one is given)
// while `ready` held: the paint that showed the rows, not one before them.
class ReadyPaint : public QObject
{
public:
    ReadyPaint(std::function<bool()> ready, const char *className = nullptr)
        : m_ready(std::move(ready))
        , m_className(className)
    { }

    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint
            && (!m_className || watched->inherits(m_className)) && m_ready())
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_ready;
    const char *m_className;
};

std::vector<ProviderOverride> ordersScreenSignedIn()
{
    const AuthUser owner(AuthUser::Fields {
            .id = QStringLiteral("u1"), .name = QStringLiteral("Ayşe"), .role = UserRole::owner });
    std::vector<ProviderOverride> overrides;
    overrides.push_back(apiClientProvider.overrideWithValue(
            std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))));
    overrides.push_back(currentUserProvider.overrideWithValue(
            std::make_shared<std::optional<AuthUser>>(owner)));
    return overrides;
}

// Drops a window and everything deleted later with it, outside the timing.
void ordersScreenDrop(std::unique_ptr<QWidget> &window)
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString ordersScreenText(SQLite::Statement &q, int column)
{
    return QString::fromUtf8(q.getColumn(column).getText());
}

// Each row of `sql` (its one parameter the row limit) as `text` writes it.
QStringList ordersScreenRows(SQLite::Database &db,
                             const char *sql,
                             int limit,
                             const std::function<QString(SQLite::Statement &)> &text)
{
    SQLite::Statement q(db, sql);
    q.bind(1, limit);
    QStringList rows;
    while (q.executeStep())
        rows << text(q);
    return rows;
}

// A plain list of `texts` in a window of the screen's size, until it painted with them.
void showBareList(const QStringList &texts, bool iconMode)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (const QString &text : texts)
        model->appendRow(new QStandardItem(text));
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    auto *list = new QListView(window.get());
    if (iconMode) {
        list->setViewMode(QListView::IconMode);
        list->setGridSize(QSize(180, 120));
        list->setResizeMode(QListView::Adjust);
        list->setWordWrap(true);
    }
    list->setModel(model.get());
    column->addWidget(list);
    ReadyPaint painted([&] { return list->model()->rowCount() == texts.size(); });
    list->viewport()->installEventFilter(&painted);
    window->resize(kScreenSize);
    window->show();
    bench::turnUntil([&] { return painted.painted; }, "the bare list did not paint");
    list->viewport()->removeEventFilter(&painted);
    ordersScreenDrop(window);
}

// The orders tab over the 10,000 orders.
struct OrdersDesk
{
    bench::BenchShop base { bench::ordersShopFile() };
    Container *container = nullptr;
    int cardsAtPaint = 0;

    OrdersDesk() { container = &base.startContainer(ordersScreenSignedIn()); }

    static OrdersDesk &instance() { return bench::runInstance<OrdersDesk>(); }

    // Opens the page and waits for a card of its first page to paint; gives the window back.
    std::unique_ptr<QWidget> openPage()
    {
        OrdersPage::Openers openers;
        openers.openOrder = [](QWidget *, QString) -> QCoro::Task<> {
            co_return;
        };
        openers.createOrder = [](QWidget *) -> QCoro::Task<> {
            co_return;
        };
        auto *page = new OrdersPage(*container, std::nullopt, TimerSource::system(), openers);
        std::unique_ptr<QWidget> window = std::make_unique<AppNotificationHost>(page);
        ReadyPaint painted(
                [this, page] {
                    cardsAtPaint = int(page->cards().size());
                    return cardsAtPaint >= OrdersController::kPageSize;
                },
                "korvane::OrderCard");
        qApp->installEventFilter(&painted);
        window->resize(kScreenSize);
        window->show();
        bench::turnUntil([&] { return painted.painted; }, "the orders page did not paint");
        qApp->removeEventFilter(&painted);
        return window;
    }

    // The list is read afresh, as on the tab's first opening.
    void coldList()
    {
        container->invalidate(ordersControllerProvider);
        container->invalidate(customerLookupMapProvider);
    }

    // The first page as the orders list reads it: its orders' ids, or one line of text each.
    QStringList barePage(bool idsOnly = false) const
    {
        return ordersScreenRows(
                base.db(),
                "SELECT o.id, o.order_number, o.status, o.total_amount, "
                "o.created_at, c.name FROM orders o LEFT JOIN customers c "
                "ON o.customer_id = c.id WHERE (o.is_deleted IS NULL OR "
                "o.is_deleted = 0) ORDER BY o.created_at DESC LIMIT ?",
                OrdersController::kPageSize,
                [idsOnly](SQLite::Statement &q) {
                    if (idsOnly)
                        return ordersScreenText(q, 0);
                    return QStringLiteral("%1  %2  %3  ₺%4  %5")
                            .arg(ordersScreenText(q, 1),
                                 ordersScreenText(q, 5),
                                 ordersScreenText(q, 2),
                                 QString::number(q.getColumn(3).getDouble(), 'f', 2),
                                 ordersScreenText(q, 4));
                });
    }
};

void BM_OrdersFirstPaint(benchmark::State &state)
{
    OrdersDesk &desk = OrdersDesk::instance();
    std::unique_ptr<QWidget> window;
    QStringList shown;
    for (auto _ : state) {
        state.PauseTiming();
        ordersScreenDrop(window);
        desk.coldList();
        state.ResumeTiming();
        window = desk.openPage();
        state.PauseTiming();
        shown.clear();
        for (const OrderCard *card : window->findChildren<OrderCard *>())
            shown << card->order().id;
        state.ResumeTiming();
    }
    ordersScreenDrop(window);
    state.counters["cards"] = desk.cardsAtPaint;
    // The bare list stands for the same rows only if the page shows them.
    for (const QString &id : desk.barePage(true))
        if (!shown.contains(id))
            state.SkipWithError("the page shows other orders than the bare statement");
}

void BM_OrdersFirstPaint_Baseline(benchmark::State &state)
{
    OrdersDesk &desk = OrdersDesk::instance();
    for (auto _ : state) {
        const QStringList texts = desk.barePage();
        showBareList(texts, false);
    }
}

// A fairer floor: the tab also shows how many orders each status chip holds and each card's
// amount from its lines, so the same statements count the orders by status and read the page's
// lines beside the bare page.
void BM_OrdersFirstPaint_CountedBaseline(benchmark::State &state)
{
    OrdersDesk &desk = OrdersDesk::instance();
    SQLite::Database &db = desk.base.db();
    for (auto _ : state) {
        const QStringList ids = desk.barePage(true);
        const QStringList texts = desk.barePage();
        SQLite::Statement counts(db, "SELECT status, COUNT(*) FROM orders WHERE (is_deleted = 0 OR "
                                     "is_deleted IS NULL) GROUP BY status");
        qint64 all = 0;
        while (counts.executeStep())
            all += counts.getColumn(1).getInt64();
        benchmark::DoNotOptimize(all);
        std::string marks;
        for (qsizetype i = 0; i < ids.size(); ++i)
            marks += i ? ",?" : "?";
        SQLite::Statement lines(db, "SELECT * FROM order_items WHERE order_id IN (" + marks + ")");
        for (qsizetype i = 0; i < ids.size(); ++i)
            lines.bind(int(i) + 1, ids[i].toStdString());
        int read = 0;
        while (lines.executeStep())
            ++read;
        benchmark::DoNotOptimize(read);
        showBareList(texts, false);
    }
}

// The order wizard over the 100,000-product catalogue.
struct WizardCatalogue
{
    bench::BenchShop base { bench::largeCatalogueFile() };
    Container *container = nullptr;

    WizardCatalogue() { container = &base.startContainer(ordersScreenSignedIn()); }

    static WizardCatalogue &instance() { return bench::runInstance<WizardCatalogue>(); }

    // The product step on the wizard's first step with its scans, in a window.
    struct Wizard
    {
        std::unique_ptr<OrderCreationDialogState> state;
        std::unique_ptr<QWidget> window;
        OrderWizardProductStep *step = nullptr;
        OrderWizardScanInput *scans = nullptr;

        ~Wizard()
        {
            ordersScreenDrop(window);
            state.reset();
        }
    };

    // Builds the step and waits until its grid painted with the first page.
    std::unique_ptr<Wizard> openStep()
    {
        auto wizard = std::make_unique<Wizard>();
        wizard->state = std::make_unique<OrderCreationDialogState>(*container);
        auto *frame = new QWidget;
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 0, 0, 0);
        wizard->step = new OrderWizardProductStep(*wizard->state, frame);
        column->addWidget(wizard->step);
        wizard->scans = new OrderWizardScanInput(*wizard->state, frame);
        wizard->step->setScanInput(wizard->scans);
        wizard->state->setCurrentStep(1);
        OrderWizardProductStep *step = wizard->step;
        ReadyPaint painted(
                [step] { return step->model()->rowCount() >= ProductsController::kPageSize; });
        step->grid()->viewport()->installEventFilter(&painted);
        wizard->window = std::make_unique<AppNotificationHost>(frame);
        wizard->window->resize(kScreenSize);
        wizard->window->show();
        bench::turnUntil([&] { return painted.painted; }, "the product step did not paint");
        step->grid()->viewport()->removeEventFilter(&painted);
        return wizard;
    }

    void coldList()
    {
        container->invalidate(ordersProductsControllerProvider);
        container->invalidate(productsControllerProvider);
    }

    // The statement of the wizard list's first page (all filters off, by name): its products'
    // ids, or one line of text each.
    QStringList barePage(bool idsOnly = false) const
    {
        return ordersScreenRows(
                base.db(),
                "SELECT id, name, description, price, purchase_price, quantity, "
                "min_stock, brand, unit, shelf_code, category, vat, image_url, "
                "sale_type, minimum_weight_grams, origin FROM products WHERE "
                "is_active = 1 ORDER BY name ASC, rowid ASC LIMIT ? OFFSET 0",
                ProductsController::kPageSize,
                [idsOnly](SQLite::Statement &q) {
                    if (idsOnly)
                        return ordersScreenText(q, 0);
                    return QStringLiteral("%1\n₺%2 · %3 adet")
                            .arg(ordersScreenText(q, 1),
                                 QString::number(q.getColumn(3).getDouble(), 'f', 2),
                                 QString::number(q.getColumn(5).getDouble()));
                });
    }

    // Codes of `kScans` different products away from the first page.
    QStringList scanCodes() const
    {
        return ordersScreenRows(base.db(),
                                "SELECT id FROM products WHERE is_active = 1 ORDER BY rowid "
                                "LIMIT ? OFFSET 5000",
                                kScans,
                                [](SQLite::Statement &q) { return ordersScreenText(q, 0); });
    }
};

void BM_ProductStepPage(benchmark::State &state)
{
    WizardCatalogue &catalogue = WizardCatalogue::instance();
    std::unique_ptr<WizardCatalogue::Wizard> wizard;
    for (auto _ : state) {
        state.PauseTiming();
        wizard.reset();
        catalogue.coldList();
        state.ResumeTiming();
        wizard = catalogue.openStep();
    }
    QStringList shown;
    for (const ProductEntity &product : wizard->step->model()->products())
        shown << product.id;
    wizard.reset();
    // The bare list stands for the same rows only if the step shows them.
    if (shown != catalogue.barePage(true))
        state.SkipWithError("the product step shows another page than the bare statement");
}

void BM_ProductStepPage_Baseline(benchmark::State &state)
{
    WizardCatalogue &catalogue = WizardCatalogue::instance();
    for (auto _ : state) {
        const QStringList texts = catalogue.barePage();
        showBareList(texts, true);
    }
}

void BM_ScanToCart(benchmark::State &state)
{
    WizardCatalogue &catalogue = WizardCatalogue::instance();
    const QStringList codes = catalogue.scanCodes();
    std::unique_ptr<WizardCatalogue::Wizard> wizard = catalogue.openStep();
    auto *host = static_cast<AppNotificationHost *>(wizard->window.get());
    int next = 0;
    for (auto _ : state) {
        const QString &code = codes.at(next++ % codes.size());
        const double before = wizard->state->quantityOf(code);
        bench::wedgeType(host->windowHandle(), code);
        bench::turnUntil([&] { return wizard->state->quantityOf(code) > before; },
                         "the scan did not reach the cart");
    }
    if (wizard->state->_cart().size() != std::min<qsizetype>(next, codes.size()))
        state.SkipWithError("a scan missed the cart");
    while (host->shown())
        host->showNext();
}

void BM_ScanToCart_Baseline(benchmark::State &state)
{
    WizardCatalogue &catalogue = WizardCatalogue::instance();
    const QStringList codes = catalogue.scanCodes();
    std::unique_ptr<WizardCatalogue::Wizard> wizard = catalogue.openStep();
    const auto products = catalogue.container->read(productsControllerProvider);
    QList<ProductEntity> inHand;
    for (const QString &code : codes)
        inHand << *products->findProductByIdOrBarcode(code);
    int next = 0;
    for (auto _ : state) {
        const ProductEntity &product = inHand.at(next++ % inHand.size());
        wizard->state->setQuantity(product, wizard->state->quantityOf(product.id) + 1);
    }
}

} // namespace
} // namespace korvane

BENCHMARK(korvane::BM_OrdersFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_OrdersFirstPaint_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_OrdersFirstPaint_CountedBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_ProductStepPage)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_ProductStepPage_Baseline)->Unit(benchmark::kMillisecond);
// A hundred scans in a row, each counted on its own.
BENCHMARK(korvane::BM_ScanToCart)->Iterations(korvane::kScans)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_ScanToCart_Baseline)
        ->Iterations(korvane::kScans)
        ->Unit(benchmark::kMillisecond);
