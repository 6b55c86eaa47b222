#pragma once

// The state holder of the Core Next cart: it changes the cart as a whole new state each time
// and submits it through the checkout. No widgets: the sales bridge drives it.

#include "core_next/domain/models/core_cart.h"
#include "core_next/domain/models/rbac.h"
#include "platform/container/state_notifier.h"

#include <memory>

namespace korvane::core_next {

class CoreCheckoutUseCase;

class CoreSalesFlowNotifier : public StateNotifier<CoreSalesFlowState>
{
public:
    explicit CoreSalesFlowNotifier(std::shared_ptr<CoreCheckoutUseCase> checkout);

    // Raises the first unweighed line of the product at the same unit price, else appends a
    // line. Without a unit price the line takes the product's price.
    void addProduct(const ProductEntity &product,
                    qint64 quantity,
                    std::optional<MoneyCents> unitPrice = std::nullopt);
    // Weighed lines are never merged; 0 grams or less changes nothing.
    void addWeighedProduct(const ProductEntity &product,
                           qint64 grams,
                           std::optional<MoneyCents> unitPrice = std::nullopt);
    void selectCustomer(const std::optional<CustomerEntity> &customer);
    void setGeneralDiscount(MoneyCents discount);
    void setPaymentSplits(const QList<PaymentSplitEntity> &splits);
    // Back to the empty cart, also dropping the last sale and the error.
    void clearCart();

    // Checks out the current cart: on success the cart empties and holds the sale as its last
    // sale; on failure it keeps its lines with the error text, and the error is thrown again.
    SaleOrderEntity completeCheckout(const ActorContext &actor,
                                     const std::optional<QString> &idempotencyKey,
                                     const QString &receiptNo);

private:
    std::shared_ptr<CoreCheckoutUseCase> m_checkout;
};

// The text an error shows in the cart and in a failed result.
QString coreSalesErrorText(const std::exception &error);

} // namespace korvane::core_next
