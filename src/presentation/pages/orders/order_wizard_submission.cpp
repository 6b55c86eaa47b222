/*
 * Turns the finished wizard into a stored order, with its card payment and prints. The static
 * helpers derive records and amounts from the state; submit() calls them up front and afterwards
 * works on those copies, because it may wait for a card terminal while the wizard closes. It then
 * takes one of three paths: finishing an order stored by an earlier attempt, storing a new one or
 * updating an edited one. An empty result means that nothing was submitted or that saving failed;
 * otherwise the order's id is returned.
 */
#include "presentation/pages/orders/order_wizard_submission.h"

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/repositories/i_order_repository.h"
#include "domain/utils/math_engine.h"
#include "infrastructure/orders/order_command_service.h"
#include "platform/clock/clock.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/settings/settings_providers.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>

namespace korvane {

namespace {

const QColor kOrderSubmissionSuccess { 0x16, 0xA3, 0x4A };
const QColor kOrderSubmissionFailure { 0xDC, 0x26, 0x26 };

// Cash and card settle the full total; the other methods can leave a part open.
bool orderSubmissionPaysWhole(const QString &method)
{
    return method == QLatin1String("cash") || method == QLatin1String("card");
}

// Two stored quantities of one product on the edited order add up.
QHash<QString, double> orderSubmissionReserved(const OrderEntity &order)
{
    QHash<QString, double> reserved;
    for (const SaleItemInput &line : OrderCommandService::inventoryItems(order.items))
        reserved[line.productId] += line.saleQuantity;
    return reserved;
}

} // namespace

OrderWizardSubmission::OrderWizardSubmission(OrderCreationDialogState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
{ }

// Writes the cart in the stored item format, which stockLines() also feeds to inventoryItems(). A
// product without a tax rate is written with 0, and the line total is not rounded here.
QList<Json> OrderWizardSubmission::itemMaps(const QList<OrderCartLine> &cart)
{
    QList<Json> items;
    for (const OrderCartLine &line : cart) {
        Json item = Json::object();
        item["product_id"] = line.product.id;
        item["product_name"] = line.product.name;
        item["quantity"] = line.quantity;
        item["unit_price"] = line.product.price;
        item["tax"] = line.product.vat ? double(*line.product.vat) : 0.0;
        item["total_price"] = line.quantity * line.product.price;
        items.push_back(item);
    }
    return items;
}

// Leaves what the cart asks beyond the edited order's own reservation, so an edit is not refused
// over stock the order already holds. With 3 reserved, a cart of 5 gives a line of 2, and a cart
// of 3 gives none.
QList<SaleItemInput> OrderWizardSubmission::stockLines(const QList<OrderCartLine> &cart,
                                                       const std::optional<OrderEntity> &edited)
{
    const QHash<QString, double> reserved = edited ? orderSubmissionReserved(*edited)
                                                   : QHash<QString, double> {};
    QList<OrderCartLine> beyond;
    for (OrderCartLine line : cart) {
        line.quantity -= reserved.value(line.product.id, 0.0);
        // Subtracting fractional weights can leave a tiny remainder, which must not count as extra
        // demand.
        if (line.quantity > 1e-9)
            beyond.push_back(line);
    }
    QList<SaleItemInput> lines = OrderCommandService::inventoryItems(itemMaps(beyond));
    // Names are matched by index, so this relies on inventoryItems() returning one entry for each
    // map, in the same order.
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].productName = beyond[i].product.name;
    return lines;
}

QList<Json> OrderWizardSubmission::printLines(const QList<OrderCartLine> &cart)
{
    QList<Json> lines;
    for (const OrderCartLine &line : cart) {
        Json item = Json::object();
        item["product_name"] = line.product.name;
        item["product_id"] = line.product.id;
        // The product's id is printed as its barcode.
        item["barcode"] = line.product.id;
        item["quantity"] = line.quantity;
        item["unit"] = line.product.lineUnit();
        item["unit_price"] = line.product.price;
        lines.push_back(item);
    }
    return lines;
}

// What is still to be collected. A new order owes its full total. An edited order with 100 paid
// owes 20 at a total of 120, and 0 at a total of 80, since the difference is not allowed below
// zero.
double OrderWizardSubmission::amountDue(const OrderCreationDialogState &state)
{
    const double net = state._totalAmount();
    if (!state.isEditMode())
        return net;
    return MathEngine::roundTL(std::max(0.0, net - state._alreadyPaid()));
}

// The amount recorded as paid on the order as a whole, not what this submission collects. Editing
// an order from 100 paid to a total of 120 by card records 120 here, while cardAmount() charges
// 20.
double OrderWizardSubmission::paidAmount(const OrderCreationDialogState &state)
{
    const QString &method = state._paymentMethod();
    if (orderSubmissionPaysWhole(method))
        return state._totalAmount();
    if (method == QLatin1String("karma"))
        return MathEngine::roundTL(state._karmaResult().paidAmount());
    // On account nothing more is collected; an edit keeps what was already collected on the
    // order instead of writing its sale row down to nothing paid.
    if (state.isEditMode())
        return std::min(state._alreadyPaid(), state._totalAmount());
    return 0.0;
}

// What the card has to cover in this submission. Zero means no card is involved, and submit() then
// uses neither the terminal nor the manual card metadata.
double OrderWizardSubmission::cardAmount(const OrderCreationDialogState &state)
{
    const QString &method = state._paymentMethod();
    if (method == QLatin1String("card"))
        return amountDue(state);
    if (method == QLatin1String("karma"))
        return state._karmaCard();
    return 0.0;
}

// Identifies one card charge. A retry of an unchanged submission gives the same key, which keeps
// it from charging twice. On an edit the collected amount is appended, as in "-100.00", so a later
// edit made after more was paid counts as a new charge.
QString OrderWizardSubmission::cardKey(const OrderCreationDialogState &state)
{
    QString key = QStringLiteral("order-card-") + state._orderId();
    if (state.isEditMode())
        key += QLatin1Char('-') + QString::number(state._alreadyPaid(), 'f', 2);
    return key;
}

// Checked again at the start of submit(), so a caller cannot get past it. The submitting flag also
// makes it false while a save is running.
bool OrderWizardSubmission::canSubmit(const OrderCreationDialogState &state)
{
    if (state._isSubmitting() || state._cart().isEmpty())
        return false;
    const QString &method = state._paymentMethod();
    if (method.isEmpty())
        return false;
    // A debt needs an account to stand on; the customer may have been removed after choosing it.
    if (method == QLatin1String("debt") && !state._selectedCustomer())
        return false;
    return method != QLatin1String("karma") || state._karmaValid();
}

// Methods other than "karma" pass the card's metadata through, which may be none. For "karma" the
// breakdown comes first and the card's keys are merged over it, so a key present in both takes the
// card's value.
std::optional<Json> OrderWizardSubmission::paymentMetadata(const OrderCreationDialogState &state,
                                                           const std::optional<Json> &cardMetadata)
{
    if (state._paymentMethod() != QLatin1String("karma"))
        return cardMetadata;
    const MixedPaymentResult split = state._karmaResult();
    Json breakdown = Json::object();
    breakdown["cash_tendered"] = split.cashTendered;
    breakdown["cash_applied"] = split.cashApplied;
    breakdown["card"] = split.card;
    breakdown["debt"] = split.debt;
    breakdown["change"] = split.change;
    Json metadata = Json::object();
    metadata["payment_breakdown"] = breakdown;
    if (cardMetadata && cardMetadata->is_object())
        metadata.update(*cardMetadata);
    return metadata;
}

// Builds the record for both a new order and an edit. An edit keeps the status, creation time,
// actual delivery date and creator of the original, so createdBy is used only for a new order.
OrderEntity OrderWizardSubmission::orderRecord(const OrderCreationDialogState &state,
                                               const QString &createdBy)
{
    OrderEntity order;
    const std::optional<OrderEntity> &edited = state.order();
    order.id = state._orderId();
    order.orderNumber = QString();
    if (const std::optional<CustomerEntity> &customer = state._selectedCustomer()) {
        order.customerId = customer->id;
        order.customerName = customer->name;
        order.customerPhone = customer->phone;
    }
    order.status = edited ? edited->status : QStringLiteral("created");
    order.createdAt = edited ? edited->createdAt : Clock::instance().now();
    order.expectedDeliveryDate = state._deliveryDate();
    order.actualDeliveryDate = edited ? edited->actualDeliveryDate : std::nullopt;
    order.items = itemMaps(state._cart());
    order.notes = state._notesController().trimmed();
    order.createdBy = edited ? edited->createdBy : std::optional<QString>(createdBy);
    order.discountAmount = state._discount();
    return order;
}

QCoro::Task<std::optional<QString>> OrderWizardSubmission::submit()
{
    // These pointers live in the coroutine's frame and turn null if the objects are destroyed
    // during a wait, so after a co_await they are tested before use.
    const QPointer<OrderWizardSubmission> self(this);
    const QPointer<OrderCreationDialogState> state = m_state;
    if (m_running || !state || !canSubmit(*state))
        co_return std::nullopt;
    // Set before the first wait so that a second call returns at once. The scope guard further
    // down clears it again.
    m_running = true;
    state->setSubmitting(true);
    Container &container = state->container();

    // Everything the attempt needs is taken now: the wizard may close while the terminal waits,
    // and a card the terminal approved must still end stored or marked unreconciled.
    const std::optional<AuthUser> user = *container.read(currentUserProvider);
    const OrderEntity record
            = orderRecord(*state, user ? user->name() : QStringLiteral("Kasiyer"));
    const std::optional<OrderEntity> edited = state->order();
    const QString method = state->_paymentMethod();
    const double net = state->_totalAmount();
    const double paid = paidAmount(*state);
    const double card = cardAmount(*state);
    const QString key = cardKey(*state);
    const QList<SaleItemInput> stock = stockLines(state->_cart(), edited);
    const std::optional<CustomerEntity> customer = state->_selectedCustomer();
    // The terminal is used only if there is something to charge and a bridge is configured. A card
    // amount without a bridge is recorded with manual ledger metadata instead.
    const bool terminal = card > 0 && container.read(hardwareConfigProvider)->hasPosBridge();
    const std::optional<Json> manual = card > 0 && !terminal
            ? std::optional(IPhysicalCardPaymentService::manualLedgerMetadata(
                      QStringLiteral("order_creation")))
            : std::nullopt;
    const std::optional<Json> baseMetadata = paymentMetadata(*state, manual);
    std::optional<Json> breakdown;
    if (method == QLatin1String("karma")) {
        const MixedPaymentResult split = state->_karmaResult();
        breakdown = Json::object();
        (*breakdown)["cash_applied"] = split.cashApplied;
        (*breakdown)["card"] = split.card;
        (*breakdown)["debt"] = split.debt;
    }
    OrderCommandService::PrintRequest prints;
    prints.customer = customer;
    prints.labelCopies = state->_labelCopies();
    prints.notes = record.notes;
    prints.paymentBreakdown = breakdown;
    prints.paidAmount = paid;
    prints.totalAmount = net;
    // A negative balance is what the customer owes: -50 prints as 50 of earlier debt, and 20 in
    // credit prints as 0.
    prints.previousDebt = customer ? std::max(0.0, -customer->balance) : 0.0;
    prints.paymentMethod = method;
    prints.receiptCopies = state->_receiptCopies();
    prints.printLabel = state->_printLabel();
    prints.printReceipt = state->_printReceipt();
    prints.lines = printLines(state->_cart());

    const auto orders = container.read(ordersControllerProvider);
    const auto cards = container.read(physicalCardPaymentServiceProvider);
    // These carry the outcome out of the try block: stored decides between success and failure,
    // and authorized is set only where this method itself holds an approval it has to settle.
    std::optional<OrderEntity> stored;
    std::optional<AuthorizedCardPayment> authorized;
    QString failure;
    try {
        // A new order found under the wizard's id was stored by an earlier attempt that failed
        // after the store: only what is left is done.
        const std::optional<OrderEntity> earlier
                = edited ? std::nullopt : container.read(orderRepositoryProvider)->findById(record.id);
        if (earlier) {
            if (terminal) {
                // The approval of that attempt answers again; the card is not charged twice.
                auto authorizing = cards->authorize(key, card, record.id);
                authorized = co_await std::move(authorizing);
                cards->markLocalCommit(*authorized, record.id);
            }
            stored = earlier;
        } else {
            // Runs before any card is authorised in this branch, so a lack of stock ends the
            // attempt by exception without a charge.
            container.read(orderCommandServiceProvider)->verifyStockAvailability(stock);
            if (!edited) {
                OrderCommandService::Payment payment { method, paid, baseMetadata };
                if (terminal) {
                    // Authorises under the key, stores, commits, or marks the card
                    // unreconciled when storing fails.
                    auto storing = orders->addOrderWithCard(record, payment, card);
                    // authorized stays empty on this path because addOrderWithCard() settles the
                    // card itself; setting it would mark the same payment a second time below.
                    stored = co_await std::move(storing);
                } else {
                    stored = orders->addOrder(record, payment);
                }
            } else {
                if (terminal) {
                    auto authorizing = cards->authorize(key, card, record.id);
                    authorized = co_await std::move(authorizing);
                }
                // The order is written between approval and commit. If the write throws,
                // authorized is already set and the failure branch marks the payment unreconciled.
                orders->updateOrder(record, OrderCommandService::PaymentRevision { paid, net });
                if (authorized)
                    cards->markLocalCommit(*authorized, record.id);
                stored = record;
            }
        }
    } catch (...) {
        // The message is kept as text because it is needed after the handler ends, both for the
        // unreconciled mark and for the notice.
        failure = exceptionMessage(std::current_exception());
        stored.reset();
    }
    // Covers the three returns below. It goes through self because this object may have been
    // destroyed during a wait.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_running = false;
    });

    if (!stored) {
        if (authorized) {
            // A failure to mark the card is only logged, so that the wizard is still released and
            // the user still hears why the save failed.
            try {
                cards->markUnreconciled(*authorized, failure);
            } catch (...) {
                qCWarning(lcUi).noquote() << QStringLiteral("Kart ödemesi mutabakatsız işaretlenemedi: ")
                                + exceptionMessage(std::current_exception());
            }
        }
        // Runs after the card is dealt with, which must happen even when the wizard is gone.
        // Clearing the flag lets the user try again.
        if (state && state->isOpen()) {
            state->setSubmitting(false);
            AppNotificationHost::show({ .text = QStringLiteral("Sipariş kaydedilirken hata: ") + failure,
                                        .backgroundColor = kOrderSubmissionFailure });
        }
        co_return std::nullopt;
    }

    const QString storedId = stored->id;
    // Closed while the save ran: the order stands, without a notice, prints or refreshes.
    if (!state || !state->isOpen())
        co_return storedId;
    prints.order = *stored;
    prints.settings = orders->getSettings();
    // The state is not used after this call, since closing may take the wizard down. The container
    // is still needed below and so must outlive the wizard.
    state->_closeWizard(storedId);
    AppNotificationHost::show({ .text = edited ? QStringLiteral("Sipariş başarıyla güncellendi.")
                                               : QStringLiteral("Sipariş başarıyla oluşturuldu."),
                                .backgroundColor = kOrderSubmissionSuccess });
    // Started, not awaited; the print queue logs its own failures.
    orders->queueOrderPrints(std::move(prints));
    // The order is already stored, so a refresh that fails is logged and does not change the
    // result. Customers and products are renewed for the sales and orders pages because the order
    // may have changed balances and stock.
    try {
        container.read(ordersCustomersControllerProvider)->refresh();
        container.invalidate(salesCustomersControllerProvider);
        container.invalidate(customerLookupMapProvider);
        container.invalidate(salesProductsControllerProvider);
        container.invalidate(ordersProductsControllerProvider);
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("[OrderCreationDialog] Ekran verileri yenileme hatası: ")
                        + exceptionMessage(std::current_exception());
    }
    co_return storedId;
}

} // namespace korvane
