#pragma once

#include "infrastructure/audit/audit_logger.h"
#include "infrastructure/sales/cart_persistence_service.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"

#include <functional>

namespace korvane {

// The counter's cart. Its life-cycle steps are events of a fixed transition table, each written
// to the audit log; every change is saved so the cart survives a restart. It prices the lines and
// nothing more: the sale itself is recorded by the sales controller.
//
// A cart whose card may have been charged with no sale recorded yet (a payment interrupted by a
// restart, a recording that failed after the approval, an answer that never came) cannot change
// until it is recorded: what the card paid for is what is recorded. `chargeHeld` says so for the
// cart's key; it is asked only once a payment of the cart has failed, as a restart brings a cart
// back that was being paid.
class SalesFlowNotifier : public StateNotifier<SalesFlowState>
{
public:
    using ChargeHeld = std::function<bool(const QString &idempotencyKey)>;

    SalesFlowNotifier(std::shared_ptr<CartPersistenceService> persistence,
                      std::shared_ptr<AuditLogger> auditLogger,
                      ChargeHeld chargeHeld = {});

    void addToCart(const ProductEntity &product);
    void addMeasuredToCart(const ProductEntity &product, qint64 netGrams);
    void updateQuantity(const ProductEntity &product, qint64 quantity);
    void removeFromCart(const ProductEntity &product);
    void deleteFromCart(const ProductEntity &product);
    void clearCart();
    void selectCustomer(const std::optional<CustomerEntity> &customer);
    void setDiscount(double amount);
    void setPaymentMethod(const QString &method);
    void setMixedPayment(double card, double cashTendered, double debt);
    void setPaidAmount(double amount);
    void setSubmitting(bool submitting);
    void failPayment();
    void restoreSession();

private:
    // Throws StateError when `next` (none: a change for sure) asks another payment than the cart
    // while its card charge waits for its sale (see above).
    void refuseChangeWhileCharged(const std::optional<SalesFlowState> &next = std::nullopt) const;
    // The event's transition with its audit row. The caller saves the cart once, as the whole
    // operation leaves it, so a crash never finds a state the operation only passed through.
    void dispatch(SalesFlowEvent event);
    // The transition made; its audit row, not yet written, is returned.
    AuditLogger::Transition transition(SalesFlowEvent event);
    // The same transition made on `next` alone, for an operation that sets its state once.
    AuditLogger::Transition transitionInto(SalesFlowState &next, SalesFlowEvent event) const;
    void addQuantity(const ProductEntity &product, qint64 added);
    // After a line went away: an empty cart is cleared, otherwise re-priced.
    void afterLineRemoved(SalesFlowState next);
    SalesFlowState repriced(SalesFlowState next) const;
    // Sets and saves `next`, which differs from the state at most in its status, key, flag and
    // payment fields; a change that changes none of them is none.
    void changePayment(SalesFlowState next);
    void persistState();

    std::shared_ptr<CartPersistenceService> m_persistence;
    std::shared_ptr<AuditLogger> m_auditLogger;
    ChargeHeld m_chargeHeld;
    // The last save or removal of the saved cart failed: the next change saves even if it
    // changes nothing.
    bool m_saveOwed = false;
};

extern const Provider<AuditLogger> auditLoggerProvider;

extern const Provider<CartPersistenceService> cartPersistenceServiceProvider;

extern const Provider<SalesFlowNotifier> salesFlowProvider;

} // namespace korvane
