#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/models/order_entity.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace korvane {

class Container;

// What the order's money dialogs share: the kuruş rule the payment service applies, and the one
// sequence that takes a card on the terminal and posts the parts.
namespace OrderPaymentFlow {

// "₺" and two decimals.
QString lira(double amount);

// The message for paying `amount` of `owed`, or empty when the payment service will take it:
// at least one kuruş and, in kuruş, not above what is owed.
QString amountError(double amount, double owed);

// One attempt id for a dialog's whole life, so a retry after a lost reply is the same payment.
QString attemptKey(const QString &orderId);

struct Plan
{
    OrderEntity order;
    QString key;
    // Cash and card parts now; card above 0 goes to the terminal when one is configured.
    double cash = 0;
    double card = 0;
    // The order's sale total and what its rows paid before this attempt.
    double saleTotal = 0;
    double paidBefore = 0;
    // Without a stored sale row the parts are posted as that row, the rest left as debt.
    bool hasStoredSale = true;
    QString method;
    QString entryContext = QStringLiteral("order_collection");
};

struct Outcome
{
    // Lira posted by this attempt, whether or not it ended well.
    double posted = 0;
    bool saleRowPosted = false;
    // Kept after a failure once the terminal approved, so the retry records it, not charges it.
    std::optional<AuthorizedCardPayment> authorized;
    // Empty on success.
    QString error;
};

// Authorises the card part (or reuses `approved`), then posts the cash and card parts in that
// order, then marks the terminal journal. Never throws.
QCoro::Task<Outcome> run(Container *container,
                         Plan plan,
                         std::optional<AuthorizedCardPayment> approved);

// Marks the order's and its customer's views stale after money moved.
void invalidateViews(Container &container, const OrderEntity &order);

} // namespace OrderPaymentFlow

} // namespace korvane
