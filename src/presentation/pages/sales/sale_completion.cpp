#include "presentation/pages/sales/sale_completion.h"

#include "config/theme/app_colors.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/sales/sale_completion_rules.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/catalog/product_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/settings/settings_providers.h"

#include <QApplication>
#include <QScopeGuard>

namespace korvane {

namespace {

const QColor kSaleCompletionNoticeBackground { 0x0F, 0x17, 0x2A };
const QColor kSaleCompletionActionText { 0x2D, 0xD4, 0xBF };

// Runs a step whose failure must not undo what came before it; the failure is only logged.
template<class Step>
void saleCompletionBestEffort(const char *what, Step &&step)
{
    try {
        step();
    } catch (...) {
        qCWarning(lcUi).noquote() << QString::fromUtf8(what) + QStringLiteral(": ")
                        + exceptionMessage(std::current_exception());
    }
}

} // namespace

// What an attempt needs beyond the object that started it, so it can outlive the screen.
struct SaleCompletion::Shared
{
    QPointer<Container> container;
    QPointer<QWidget> screen;
    QPointer<SaleCompletion> owner;
    bool running = false;
    InvoiceAction invoice;
    std::function<void()> click;

    bool shown() const { return screen && screen->isVisible(); }

    void notify(const QString &text, const QColor &color) const
    {
        if (shown())
            AppNotificationHost::show({ .text = text, .backgroundColor = color });
    }

    // The shop's settings, loaded again when none are held yet; none when loading fails.
    std::optional<Settings> settings() const
    {
        if (!container)
            return std::nullopt;
        try {
            auto state = container->read(settingsNotifierProvider)->state();
            if (!state.hasValue()) {
                container->invalidate(settingsNotifierProvider);
                state = container->read(settingsNotifierProvider)->state();
            }
            if (state.hasValue())
                return state.value();
        } catch (...) {
            qCWarning(lcUi).noquote() << QStringLiteral("Ayarlar okunamadı: ")
                            + exceptionMessage(std::current_exception());
        }
        return std::nullopt;
    }

    static QCoro::Task<void> run(std::shared_ptr<Shared> self);
    static QCoro::Task<void> printReceipt(std::shared_ptr<Shared> self,
                                          SaleEntity sale,
                                          std::optional<CustomerEntity> customer,
                                          std::optional<Json> breakdown,
                                          std::optional<QString> authorization);
    static void afterSale(const std::shared_ptr<Shared> &self,
                          const SalesFlowState &cart,
                          const SaleEntity &sale,
                          IPhysicalCardPaymentService &cards,
                          const std::optional<AuthorizedCardPayment> &authorized);
};

SaleCompletion::SaleCompletion(Container &container, QWidget *screen, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->container = &container;
    m_shared->screen = screen;
    m_shared->owner = this;
    m_shared->invoice = [](const SaleEntity &, std::optional<CustomerEntity>) {
        AppNotificationHost::show({ .text = QStringLiteral("Bu bölüm hazırlanıyor.") });
    };
    m_shared->click = [] { QApplication::beep(); };
}

SaleCompletion::~SaleCompletion() = default;

QCoro::Task<void> SaleCompletion::submitSale()
{
    return Shared::run(m_shared);
}

bool SaleCompletion::isRunning() const
{
    return m_shared->running;
}

void SaleCompletion::setInvoiceAction(InvoiceAction action)
{
    m_shared->invoice = std::move(action);
}

void SaleCompletion::setClickSound(std::function<void()> click)
{
    m_shared->click = std::move(click);
}

QCoro::Task<void> SaleCompletion::Shared::run(std::shared_ptr<Shared> self)
{
    // Set before the first wait: a second press while the terminal waits finds it set.
    if (self->running || !self->container)
        co_return;
    if (!isCutoffMaintenanceWritePermitted()) {
        self->notify(SaleCompletionRules::maintenanceNotice(QStringLiteral("Satış tamamlama")),
                     AppColors::error);
        co_return;
    }
    Container &container = *self->container;
    const auto flow = container.read(salesFlowProvider);
    if (const std::optional<QString> refused = SaleCompletionRules::refusal(flow->state())) {
        self->notify(*refused, AppColors::error);
        co_return;
    }
    self->running = true;
    const auto done = qScopeGuard([self] { self->running = false; });

    const auto sales = container.read(salesControllerProvider);
    const auto cards = container.read(physicalCardPaymentServiceProvider);
    // The terminal settings are a local read, so a configured terminal is never mistaken for
    // none while they load.
    const bool terminal = container.read(hardwareConfigProvider)->hasPosBridge();

    // The cart is locked from here until its sale is recorded or its payment failed, the terminal
    // wait included: what the card is charged for cannot change under it. Entering processing
    // gives the cart its key, the one of the terminal, the sale and every retry.
    try {
        flow->setSubmitting(true);
    } catch (...) {
        self->notify(QStringLiteral("Satış tamamlanırken hata oluştu: ")
                             + exceptionMessage(std::current_exception()),
                     AppColors::error);
        co_return;
    }
    const SalesFlowState cart = flow->state();

    const double cardAmount = SaleCompletionRules::cardAmount(cart);
    std::optional<AuthorizedCardPayment> authorized;
    std::optional<Json> cardMetadata;
    if (cardAmount > 0 && terminal) {
        try {
            auto authorizing = sales->authorizeCardPayment(cart.idempotencyKey, cardAmount);
            authorized = co_await std::move(authorizing);
        } catch (...) {
            const QString failure = exceptionMessage(std::current_exception());
            // Open again under its key, for another try or a change.
            saleCompletionBestEffort("Sepet başarısız işaretlenemedi",
                                     [&] { flow->failPayment(); });
            saleCompletionBestEffort("Sepet gönderim durumu kapatılamadı",
                                     [&] { flow->setSubmitting(false); });
            self->notify(QStringLiteral("Kart satışı tamamlanmadı: ") + failure, AppColors::error);
            co_return;
        }
        cardMetadata = authorized->ledgerMetadata();
    } else if (cardAmount > 0) {
        cardMetadata = IPhysicalCardPaymentService::manualLedgerMetadata(
                QStringLiteral("sale_checkout"));
    }

    // From here the attempt ends in a recorded sale or, for a card already charged, in a journal
    // row marked unreconciled, whatever became of the screen meanwhile.
    std::optional<SaleEntity> sale;
    QString failure;
    try {
        // The program is closing: nothing can be recorded, the charge is left for reconciling.
        if (!self->container)
            throw AppError(QStringLiteral("Uygulama kapanırken satış kaydedilemedi."));
        sale = sales->createSale(cart.selectedCustomer ? cart.selectedCustomer->id : QString(),
                                 cart.idempotencyKey,
                                 SaleCompletionRules::lines(cart),
                                 cart.paymentMethod,
                                 SaleCompletionRules::terminalMetadata(cart, cardMetadata),
                                 cart.discountAmount,
                                 SaleCompletionRules::paidAmount(cart));
        if (!sale)
            failure = QStringLiteral("Satış kaydı oluşturulamadı.");
    } catch (...) {
        failure = exceptionMessage(std::current_exception());
    }

    if (sale) {
        afterSale(self, cart, *sale, *cards, authorized);
    } else {
        if (authorized)
            saleCompletionBestEffort("Kart ödemesi mutabakatsız işaretlenemedi",
                                     [&] { cards->markUnreconciled(*authorized, failure); });
        qCWarning(lcUi).noquote() << QStringLiteral("🔴 ERROR in submitSale: ") + failure;
        if (!self->container)
            co_return;
        if (flow->state().status == SalesFlowStatus::processing)
            saleCompletionBestEffort("Sepet başarısız işaretlenemedi", [&] { flow->failPayment(); });
        self->notify(QStringLiteral("Satış tamamlanırken hata oluştu: ") + failure,
                     AppColors::error);
    }
    saleCompletionBestEffort("Sepet gönderim durumu kapatılamadı",
                             [&] { flow->setSubmitting(false); });
}

// The sale is recorded: every step here stands alone, and none may report it as failed.
void SaleCompletion::Shared::afterSale(const std::shared_ptr<Shared> &self,
                                       const SalesFlowState &cart,
                                       const SaleEntity &sale,
                                       IPhysicalCardPaymentService &cards,
                                       const std::optional<AuthorizedCardPayment> &authorized)
{
    Container *container = self->container;
    const auto flow = container ? container->read(salesFlowProvider) : nullptr;
    if (authorized)
        saleCompletionBestEffort("Kart ödemesi kayda bağlanamadı",
                                 [&] { cards.markLocalCommit(*authorized, sale.id); });
    const std::optional<Settings> settings = self->settings();
    if (settings && settings->soundNotificationEnabled && self->click)
        saleCompletionBestEffort("Tık sesi çalınamadı", [&] { self->click(); });
    if (container)
        saleCompletionBestEffort("Ürün listeleri yenilenemedi", [&] {
            container->invalidate(productsControllerProvider);
            container->invalidate(salesProductsControllerProvider);
        });
    if (flow)
        saleCompletionBestEffort("Sepet tamamlanamadı", [&] { flow->setSubmitting(false); });

    // Started, not awaited: the sale notice and the empty cart never wait for the print queue.
    std::optional<QString> authorization;
    if (authorized && !authorized->result.authorizationCode.isEmpty())
        authorization = authorized->result.authorizationCode;
    printReceipt(self, sale, cart.selectedCustomer, SaleCompletionRules::receiptBreakdown(cart),
                 authorization);

    // Its default duration: a notice that stays until closed would hold every later one (the
    // scans' confirmations, the print notice) behind it.
    if (self->shown()) {
        const std::weak_ptr<Shared> weak = self;
        const std::optional<CustomerEntity> customer = cart.selectedCustomer;
        AppNotificationHost::show(
                { .text = SaleCompletionRules::recordedNotice(sale),
                  .backgroundColor = kSaleCompletionNoticeBackground,
                  .action = AppNotificationAction { QStringLiteral("Fatura Kes"),
                                                    [weak, sale, customer] {
                                                        if (auto shared = weak.lock();
                                                            shared && shared->invoice)
                                                            shared->invoice(sale, customer);
                                                    },
                                                    kSaleCompletionActionText } });
    }
    if (flow)
        saleCompletionBestEffort("Sepet boşaltılamadı", [&] { flow->clearCart(); });
    if (self->owner)
        Q_EMIT self->owner->saleCompleted(sale);
}

QCoro::Task<void> SaleCompletion::Shared::printReceipt(std::shared_ptr<Shared> self,
                                                       SaleEntity sale,
                                                       std::optional<CustomerEntity> customer,
                                                       std::optional<Json> breakdown,
                                                       std::optional<QString> authorization)
{
    const std::optional<Settings> settings = self->settings();
    if (!settings) {
        self->notify(QStringLiteral("Yazıcı ayarları yüklenemedi."), AppColors::error);
        co_return;
    }
    if (!settings->printReceipt || !self->container)
        co_return;
    try {
        Container &container = *self->container;
        CustomerEntity receiptCustomer;
        if (customer) {
            receiptCustomer = *customer;
        } else {
            receiptCustomer.name = QStringLiteral("Genel Müşteri");
            receiptCustomer.createdAt = Clock::instance().now();
        }
        QList<ProductEntity> known;
        if (container.exists(productsControllerProvider)) {
            const auto listed = container.read(productsControllerProvider)->state();
            if (listed.hasValue())
                known = listed.value();
        }
        const auto sales = container.read(salesControllerProvider);
        auto queueing = sales->queueSaleReceipt(sale,
                                                SaleCompletionRules::receiptLines(sale, known),
                                                receiptCustomer,
                                                *settings,
                                                breakdown,
                                                authorization);
        co_await std::move(queueing);
        self->notify(QStringLiteral("Yazdırma işlemi sıraya eklendi."), AppColors::primary);
    } catch (...) {
        self->notify(QStringLiteral("Yazdırma sırasına eklenirken hata: ")
                             + exceptionMessage(std::current_exception()),
                     AppColors::error);
    }
}

} // namespace korvane
