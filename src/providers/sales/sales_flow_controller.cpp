/*
 * Keeps the counter's cart as one state value and moves it from the first scan to the end of its
 * payment. An operation usually copies the state, edits the copy, lets refuseChangeWhileCharged
 * object, then publishes and saves the result. Status changes go through transitionInto, which
 * also looks after the payment key and builds the audit row. The refusal has to come before the
 * transition, so that a throw leaves cart, log and saved file as they were. The provider at the
 * end restores the saved cart before it hands the notifier out.
 */
#include "providers/sales/sales_flow_controller.h"

#include "domain/models/sales_flow_state.h"
#include "domain/services/mixed_payment_calculator.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "providers/sales/card_payment_providers.h"

#include <QDebug>

#include <algorithm>

namespace korvane {

namespace {

// With these methods the paid amount follows the total whenever the cart is priced again. Debt and
// karma carry an amount of their own, which repriced only caps at the total.
bool salesFlowPaysInFull(const QString &method)
{
    return method == u"cash" || method == u"card";
}

double salesFlowLira(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// Whether two carts ask the same payment: the same lines, customer, method and amounts.
bool salesFlowSamePayment(const SalesFlowState &a, const SalesFlowState &b)
{
    // No customer compares as an empty id, so two carts without one count as the same.
    const auto customer = [](const SalesFlowState &cart) {
        return cart.selectedCustomer ? cart.selectedCustomer->id : QString();
    };
    // Compared in cents, since two doubles for the same amount may differ in their last bits, as
    // 0.1 + 0.2 and 0.3 do.
    const auto cents = [](double lira) {
        return SafeMoney::toCents(lira);
    };
    // karmaCashApplied and karmaChange are left out: setMixedPayment gets them from the calculator
    // together with the three amounts compared here.
    return a.cartQuantities.entries() == b.cartQuantities.entries() && customer(a) == customer(b)
            && a.paymentMethod == b.paymentMethod && a.paidAmountCents() == b.paidAmountCents()
            && a.discountAmountCents() == b.discountAmountCents()
            && cents(a.karmaCashTendered) == cents(b.karmaCashTendered)
            && cents(a.karmaCard) == cents(b.karmaCard) && cents(a.karmaDebt) == cents(b.karmaDebt);
}

} // namespace

// Starts with an empty cart; restoreSession has to be called to bring the saved one back. Without
// a chargeHeld callback no change is ever refused on account of a charge.
SalesFlowNotifier::SalesFlowNotifier(std::shared_ptr<CartPersistenceService> persistence,
                                     std::shared_ptr<AuditLogger> auditLogger,
                                     ChargeHeld chargeHeld)
    : StateNotifier<SalesFlowState>(SalesFlowState {})
    , m_persistence(std::move(persistence))
    , m_auditLogger(std::move(auditLogger))
    , m_chargeHeld(std::move(chargeHeld))
{ }

// Callers run this before they publish, log or save. Without `next` every call counts as a change;
// with it, a cart that still asks the same payment passes. The callback comes last, after the
// checks that need only the state.
void SalesFlowNotifier::refuseChangeWhileCharged(const std::optional<SalesFlowState> &next) const
{
    // Before a payment of the cart has failed its key never reached a terminal; while one runs
    // the cart is processing and the table refuses changes. The screen sets the method and the
    // amounts again as it sends: that changes nothing and is no change.
    if (state().status != SalesFlowStatus::failed || state().idempotencyKey.isEmpty()
        || !m_chargeHeld || (next && salesFlowSamePayment(state(), *next)))
        return;
    if (m_chargeHeld(state().idempotencyKey))
        throw StateError(QStringLiteral("Bu sepet için karttan çekilen ödeme henüz satışa "
                                        "bağlanmadı; sepet değiştirilemez. Satışı olduğu gibi "
                                        "tamamlayın."));
}

// Publishes the new status and key at once. A caller that holds an older copy of the state must
// take both over before setting it, or it would undo the transition.
void SalesFlowNotifier::dispatch(SalesFlowEvent event)
{
    // Started, not awaited: the logger writes its rows in call order and swallows failures.
    m_auditLogger->logActions({ transition(event) });
}

AuditLogger::Transition SalesFlowNotifier::transition(SalesFlowEvent event)
{
    SalesFlowState next = state();
    AuditLogger::Transition row = transitionInto(next, event);
    setState(std::move(next));
    return row;
}

// The old status is read from the current state, while the key and the amounts in the row come
// from `next`. Nothing is published or logged here, so the caller must do both.
AuditLogger::Transition SalesFlowNotifier::transitionInto(SalesFlowState &next,
                                                          SalesFlowEvent event) const
{
    // Asked before `next` is touched. Completing or failing a payment that has already started is
    // not subject to this check.
    if (event == SalesFlowEvent::addProduct || event == SalesFlowEvent::removeProduct
        || event == SalesFlowEvent::clearCart || event == SalesFlowEvent::submitPayment)
        assertCutoffMaintenanceWritePermitted(QStringLiteral("SalesFlowController._dispatch:")
                                              + salesFlowEventName(event));
    const SalesFlowStatus from = state().status;
    const SalesFlowStatus to = salesFlowTransition(from, event);

    next.status = to;
    // The key lives as long as one payment attempt and its retries. It is made on entering
    // paymentPending or processing without one, and failed is in neither branch, so a second
    // submit after a failure carries the same key. Only idle and completed drop it, which gives
    // the next cart a new one.
    if (to == SalesFlowStatus::idle || to == SalesFlowStatus::completed)
        next.idempotencyKey.clear();
    else if ((to == SalesFlowStatus::paymentPending || to == SalesFlowStatus::processing)
             && next.idempotencyKey.isEmpty())
        next.idempotencyKey = crypto::uuidV4();

    // Filled after the key is settled: a row that leads to idle or completed therefore shows an
    // empty key, and one that starts a payment shows the new key.
    Json metadata = Json::object();
    metadata["idempotencyKey"] = next.idempotencyKey;
    metadata["paymentMethod"] = next.paymentMethod;
    metadata["paidAmount"] = next.paidAmount;
    metadata["total"] = next.total();
    return { salesFlowEventName(event),
             salesFlowStatusName(to),
             salesFlowStatusName(from),
             std::move(metadata) };
}

// Brings discount and paid amount back within the new subtotal. With a discount of 30 and lines
// reduced from 100 to 20, the discount becomes 20 and the total 0. A debt cart with 50 paid and a
// new total of 40 keeps 40 as paid.
SalesFlowState SalesFlowNotifier::repriced(SalesFlowState next) const
{
    const qint64 subtotal = next.subtotalCents();
    next.discountAmount = std::clamp(next.discountAmount, 0.0, salesFlowLira(subtotal));
    const double total = std::max(salesFlowLira(subtotal) - next.discountAmount, 0.0);
    next.paidAmount
            = salesFlowPaysInFull(next.paymentMethod) ? total : std::min(next.paidAmount, total);
    return next;
}

// The quantity of a weighed line counts grams, so adding 1 here would sell a single gram.
void SalesFlowNotifier::addToCart(const ProductEntity &product)
{
    if (product.isWeighed())
        throw StateError(QStringLiteral("Tartılı ürün addMeasuredToCart ile eklenmelidir."));
    addQuantity(product, 1);
}

void SalesFlowNotifier::addMeasuredToCart(const ProductEntity &product, qint64 netGrams)
{
    if (!product.isWeighed())
        throw StateError(QStringLiteral("Yalnız tartılı ürünlere ağırlık eklenebilir."));
    // The minimum applies to this weighing, not to the line's sum: with a minimum of 20, adding 15
    // throws even if the cart already holds 500 grams.
    if (netGrams < product.minimumWeightGrams)
        throw ArgumentError(
                QStringLiteral("Invalid argument (netGrams): Minimum ağırlığın altında.: %1")
                        .arg(netGrams));
    addQuantity(product, netGrams);
}

// Shared by both ways of adding: `added` is 1 piece or the net grams, and is put on top of what
// the line already holds.
void SalesFlowNotifier::addQuantity(const ProductEntity &product, qint64 added)
{
    refuseChangeWhileCharged();
    // The pointer may lead into the current state, so the sum is taken before the transition below
    // replaces that state.
    const qint64 *current = state().cartQuantities.find(product.id);
    const qint64 quantity = (current ? *current : 0) + added;
    // The transition runs before the line is added, so its row shows the total without the new
    // goods. For a first product of 50 paid in cash, the addProduct row says 0 and a
    // proceedToPayment row that follows says 50.
    QList<AuditLogger::Transition> audit { transition(SalesFlowEvent::addProduct) };

    SalesFlowState next = state();
    // Quantities and products are two maps under the same ids and must change together, or a line
    // would lose its price or its amount.
    next.cartQuantities.moveToEnd(product.id, quantity);
    next.cartProducts.moveToEnd(product.id, product);
    if (salesFlowPaysInFull(next.paymentMethod))
        next.paidAmount = next.total();
    setState(next);
    // Only a cart that addProduct left in productsAdded goes on to payment here; in another status
    // the scan leaves a single row.
    if (state().status == SalesFlowStatus::productsAdded)
        audit.push_back(transition(SalesFlowEvent::proceedToPayment));
    // Both rows in one commit, and the cart saved once, as the scan leaves it: a crash keeps the
    // cart before the scan or after it.
    m_auditLogger->logActions(std::move(audit));
    persistState();
}

// Sets the line to an absolute quantity, and zero or less deletes it. Going from 5 to 2 runs no
// transition and writes no audit row, so status and key stay.
void SalesFlowNotifier::updateQuantity(const ProductEntity &product, qint64 quantity)
{
    if (quantity <= 0) {
        deleteFromCart(product);
        return;
    }
    SalesFlowState next = state();
    next.cartQuantities.set(product.id, quantity);
    next.cartProducts.set(product.id, product);
    // Priced before the check, which compares the amounts as they would be stored. Setting the
    // quantity a line already has can therefore pass on a charged cart.
    next = repriced(std::move(next));
    refuseChangeWhileCharged(next);
    setState(std::move(next));
    persistState();
}

// Takes one piece off, 3 becoming 2, and drops the line at the last one. A weighed line goes as a
// whole, because its quantity is grams and not pieces.
void SalesFlowNotifier::removeFromCart(const ProductEntity &product)
{
    const qint64 *current = state().cartQuantities.find(product.id);
    if (!current || *current == 0)
        return;
    refuseChangeWhileCharged();
    // Copied before dispatch replaces the state that `current` may point into; `next` is read
    // after it, so it carries the new status.
    const qint64 quantity = *current;
    dispatch(SalesFlowEvent::removeProduct);
    SalesFlowState next = state();
    if (product.isWeighed() || quantity <= 1) {
        next.cartQuantities.remove(product.id);
        next.cartProducts.remove(product.id);
    } else {
        next.cartQuantities.set(product.id, quantity - 1);
    }
    afterLineRemoved(std::move(next));
}

// Drops the line whatever its quantity. Unlike removeFromCart it sends no removeProduct event, so
// an audit row is written only if the cart is then empty.
void SalesFlowNotifier::deleteFromCart(const ProductEntity &product)
{
    if (state().cartQuantities.find(product.id))
        refuseChangeWhileCharged();
    SalesFlowState next = state();
    next.cartQuantities.remove(product.id);
    next.cartProducts.remove(product.id);
    afterLineRemoved(std::move(next));
}

void SalesFlowNotifier::afterLineRemoved(SalesFlowState next)
{
    // The customer and the payment method survive an emptying by line, whereas clearCart starts
    // from a fresh state.
    if (next.cartQuantities.isEmpty()) {
        dispatch(SalesFlowEvent::clearCart);
        // `next` was copied before this transition and still has the old status and key.
        next.status = state().status;
        next.idempotencyKey = state().idempotencyKey;
        next.cartQuantities = {};
        next.cartProducts = {};
        next.paidAmount = 0.0;
        next.discountAmount = 0.0;
        setState(std::move(next));
    } else {
        setState(repriced(std::move(next)));
    }
    persistState();
}

void SalesFlowNotifier::clearCart()
{
    // This copy serves only the audit row, which shows the amounts of the cart being emptied.
    // Listeners see one change, straight to the fresh state.
    SalesFlowState cleared = state();
    m_auditLogger->logActions({ transitionInto(cleared, SalesFlowEvent::clearCart) });
    setState(SalesFlowState {});
    // The removal is the one write: a cart saved first as cleared would still hold its goods, and
    // a crash before the removal would bring them back without their key, to be sold again.
    try {
        m_persistence->clearCart();
        m_saveOwed = false;
    } catch (const std::exception &error) {
        // With this set, even a setSubmitting(false) that changes nothing saves, which writes the
        // empty cart over the one that could not be removed.
        m_saveOwed = true;
        qCWarning(lcPlatform).noquote() << "Saved cart not removed:" << error.what();
    }
}

void SalesFlowNotifier::selectCustomer(const std::optional<CustomerEntity> &customer)
{
    SalesFlowState next = state();
    // Debt needs a customer to owe it. Removing the customer from a debt cart of 80 with nothing
    // paid turns it into a cash cart with 80 paid.
    if (!customer && next.paymentMethod == u"debt")
        next.paymentMethod = QStringLiteral("cash");
    if (salesFlowPaysInFull(next.paymentMethod))
        next.paidAmount = next.total();
    if (!customer)
        next.karmaDebt = 0.0;
    next.selectedCustomer = customer;
    refuseChangeWhileCharged(next);
    dispatch(customer ? SalesFlowEvent::selectCustomer : SalesFlowEvent::deselectCustomer);
    next.status = state().status;
    next.idempotencyKey = state().idempotencyKey;
    setState(std::move(next));
    persistState();
}

void SalesFlowNotifier::setDiscount(double amount)
{
    SalesFlowState next = state();
    const double subtotal = next.subtotal();
    // The discount stays between nothing and the subtotal: on 100, asking 120 gives 100 and a cash
    // payment of 0, asking 15 gives a payment of 85.
    next.discountAmount = std::clamp(amount, 0.0, subtotal);
    if (salesFlowPaysInFull(next.paymentMethod))
        next.paidAmount = std::max(subtotal - next.discountAmount, 0.0);
    refuseChangeWhileCharged(next);
    changePayment(std::move(next));
}

// Each method starts with its own paid amount: for a total of 90, cash and card get 90, debt 0 and
// karma 45, until setMixedPayment brings the real split. Another method name leaves the amount
// alone.
void SalesFlowNotifier::setPaymentMethod(const QString &method)
{
    SalesFlowState next = state();
    const double total = next.total();
    if (salesFlowPaysInFull(method))
        next.paidAmount = total;
    else if (method == u"debt")
        next.paidAmount = 0.0;
    else if (method == u"karma")
        next.paidAmount = total / 2;
    // A split left over from karma would otherwise be saved with the cart and count in
    // salesFlowSamePayment.
    if (method != u"karma") {
        next.karmaCashTendered = next.karmaCashApplied = next.karmaCard = next.karmaDebt
                = next.karmaChange = 0.0;
    }
    next.paymentMethod = method;
    refuseChangeWhileCharged(next);
    changePayment(std::move(next));
}

void SalesFlowNotifier::setMixedPayment(double card, double cashTendered, double debt)
{
    SalesFlowState next = state();
    // The calculator takes the cash first and the card second, the reverse of this method's
    // parameters. All are doubles, so a mix-up would compile.
    const MixedPaymentResult split
            = MixedPaymentCalculator::calculate(cashTendered, card, debt, next.total());
    next.paymentMethod = QStringLiteral("karma");
    next.paidAmount = split.paidAmount();
    next.karmaCashTendered = split.cashTendered;
    next.karmaCashApplied = split.cashApplied;
    next.karmaCard = split.card;
    next.karmaDebt = split.debt;
    next.karmaChange = split.change;
    refuseChangeWhileCharged(next);
    changePayment(std::move(next));
}

// For cash and card this amount lasts only until the lines, discount or customer change, as those
// set it to the total again.
void SalesFlowNotifier::setPaidAmount(double amount)
{
    SalesFlowState next = state();
    next.paidAmount = amount;
    refuseChangeWhileCharged(next);
    changePayment(std::move(next));
}

// Closing the flag while the cart is processing counts as success. After a failed payment
// failPayment must therefore run first, or the failure would go through completePayment.
void SalesFlowNotifier::setSubmitting(bool submitting)
{
    // The transition and the flag reach the listeners as one change. A sale's end closes the
    // flag again after its cart was cleared: that changes nothing and saves nothing.
    SalesFlowState next = state();
    std::optional<AuditLogger::Transition> row;
    if (submitting)
        row = transitionInto(next, SalesFlowEvent::submitPayment);
    else if (state().status == SalesFlowStatus::processing)
        row = transitionInto(next, SalesFlowEvent::completePayment);
    next.isSubmitting = submitting;
    if (row)
        m_auditLogger->logActions({ std::move(*row) });
    changePayment(std::move(next));
}

// Saved with its key, so a retry after a restart is still the same payment. The submitting flag is
// left for setSubmitting(false) to close.
void SalesFlowNotifier::failPayment()
{
    dispatch(SalesFlowEvent::failPayment);
    persistState();
}

void SalesFlowNotifier::restoreSession()
{
    const SavedCart saved = m_persistence->loadCart();
    if (saved.cartQuantities.isEmpty())
        return;
    // A status name that is not known is taken as a cart waiting for payment.
    SalesFlowStatus status
            = salesFlowStatusNamed(saved.fsmStatus).value_or(SalesFlowStatus::paymentPending);
    // The restart cut this payment off and its outcome is unknown. As failed, the cart can be
    // submitted again under its key, and refuseChangeWhileCharged starts asking about the charge.
    if (status == SalesFlowStatus::processing)
        status = SalesFlowStatus::failed;
    // A completed cart was sold already, and one saved as cleared with goods still in it was
    // being emptied (after its sale, as an earlier version saved it); bringing either back would
    // let it be sold again under a new key.
    if (status == SalesFlowStatus::completed || status == SalesFlowStatus::idle) {
        try {
            m_persistence->clearCart();
        } catch (const std::exception &error) {
            // The counter starts empty all the same; if the file is still there at the next start,
            // the removal is tried again.
            qCWarning(lcPlatform).noquote() << "Sold or cleared cart not removed:" << error.what();
        }
        return;
    }
    SalesFlowState next;
    next.status = status;
    next.cartQuantities = saved.cartQuantities;
    next.cartProducts = saved.cartProducts;
    next.selectedCustomer = saved.selectedCustomer;
    next.paymentMethod = saved.paymentMethod;
    next.paidAmount = saved.paidAmount;
    next.discountAmount = saved.discountAmount;
    next.karmaCashTendered = saved.karmaCashTendered;
    next.karmaCashApplied = saved.karmaCashApplied;
    next.karmaCard = saved.karmaCard;
    next.karmaDebt = saved.karmaDebt;
    next.karmaChange = saved.karmaChange;
    next.idempotencyKey = saved.idempotencyKey;
    setState(std::move(next));
}

// Skipping an unchanged cart spares both the listeners and the file. The doubles are compared
// exactly, unlike in salesFlowSamePayment: a stray last bit costs one more save and nothing else.
void SalesFlowNotifier::changePayment(SalesFlowState next)
{
    const SalesFlowState &now = state();
    // The lines and the customer are the current ones: only what the payment setters touch is
    // compared. The file holds the cart already unless its last save failed.
    if (!m_saveOwed && next.status == now.status && next.idempotencyKey == now.idempotencyKey
        && next.isSubmitting == now.isSubmitting && next.paymentMethod == now.paymentMethod
        && next.paidAmount == now.paidAmount && next.discountAmount == now.discountAmount
        && next.karmaCashTendered == now.karmaCashTendered
        && next.karmaCashApplied == now.karmaCashApplied && next.karmaCard == now.karmaCard
        && next.karmaDebt == now.karmaDebt && next.karmaChange == now.karmaChange)
        return;
    setState(std::move(next));
    persistState();
}

void SalesFlowNotifier::persistState()
{
    // A cart that cannot be saved still sells; it only would not survive a restart.
    try {
        m_persistence->saveCart(state());
        m_saveOwed = false;
    } catch (const std::exception &error) {
        // Matters to changePayment alone, since the other operations that save do so without
        // comparing.
        m_saveOwed = true;
        qCWarning(lcPlatform).noquote() << "Cart not saved:" << error.what();
    }
}

const Provider<AuditLogger> auditLoggerProvider { "auditLoggerProvider", [](Ref &ref) {
                                                     return std::make_shared<AuditLogger>(
                                                             ref.watch(dbGatewayProvider));
                                                 } };

const Provider<CartPersistenceService> cartPersistenceServiceProvider {
    "cartPersistenceServiceProvider",
    [](Ref &ref) {
        return std::make_shared<CartPersistenceService>(ref.watch(sharedPreferencesProvider));
    }
};

const Provider<SalesFlowNotifier> salesFlowProvider {
    "salesFlowProvider",
    [](Ref &ref) {
        // The card service is read when asked, so a cart that never failed a payment needs none.
        Container *container = &ref.container();
        // The callback keeps a bare pointer to the container, which must outlive the notifier.
        auto notifier = std::make_shared<SalesFlowNotifier>(
                ref.watch(cartPersistenceServiceProvider),
                ref.watch(auditLoggerProvider),
                [container](const QString &key) {
                    return container->read(physicalCardPaymentServiceProvider)
                            ->holdsUnrecordedCharge(key);
                });
        notifier->restoreSession();
        return notifier;
    }
};

} // namespace korvane
