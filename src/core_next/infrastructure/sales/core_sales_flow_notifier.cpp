/*
 * Keeps the cart being rung up and turns it into a sale. Each change copies the current state,
 * alters the copy and hands it to setState, so a state already given out is not edited in place.
 * completeCheckout passes the cart to the checkout use case, then sets a fresh state on success,
 * or the current cart plus an error text on failure.
 */
#include "core_next/infrastructure/sales/core_sales_flow_notifier.h"

#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "platform/errors/app_error.h"

namespace korvane::core_next {

// An AppError gives its own message; another exception gives its what(), read as UTF-8.
QString coreSalesErrorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

CoreSalesFlowNotifier::CoreSalesFlowNotifier(std::shared_ptr<CoreCheckoutUseCase> checkout)
    : StateNotifier<CoreSalesFlowState>(CoreSalesFlowState())
    , m_checkout(std::move(checkout))
{ }

void CoreSalesFlowNotifier::addProduct(const ProductEntity &product,
                                       qint64 quantity,
                                       std::optional<MoneyCents> unitPrice)
{
    const MoneyCents price = unitPrice.value_or(product.price);
    // A working copy: the loop by non-const reference detaches it, so the current state keeps its
    // old lines until setState.
    QList<CoreCartItem> items = state().items;
    for (CoreCartItem &item : items) {
        // A line at another price stays apart, so every line is sold at the price it was rung up at.
        if (item.product.id == product.id && !item.isWeighed && item.unitPrice == price) {
            // With 2 pieces at 500 cents in the cart, adding 3 at 500 makes one line of 5, while 3
            // at 450 would be appended as a second line.
            item = item.copyWith(item.quantity + quantity);
            setState(state().copyWith({ .items = items }));
            return;
        }
    }
    items << CoreCartItem { product, quantity, price, MoneyCents(0), false };
    setState(state().copyWith({ .items = items }));
}

void CoreSalesFlowNotifier::addWeighedProduct(const ProductEntity &product,
                                              qint64 grams,
                                              std::optional<MoneyCents> unitPrice)
{
    if (grams <= 0)
        return;
    QList<CoreCartItem> items = state().items;
    items << CoreCartItem { product, grams, unitPrice.value_or(product.price), MoneyCents(0), true };
    setState(state().copyWith({ .items = items }));
}

void CoreSalesFlowNotifier::selectCustomer(const std::optional<CustomerEntity> &customer)
{
    // Passed as a function because "no customer" is itself a value to set: an empty optional here
    // clears the selection.
    setState(state().copyWith({ .selectedCustomer = [customer] { return customer; } }));
}

void CoreSalesFlowNotifier::setGeneralDiscount(MoneyCents discount)
{
    setState(state().copyWith({ .generalDiscount = discount }));
}

void CoreSalesFlowNotifier::setPaymentSplits(const QList<PaymentSplitEntity> &splits)
{
    setState(state().copyWith({ .paymentSplits = splits }));
}

void CoreSalesFlowNotifier::clearCart()
{
    setState(CoreSalesFlowState());
}

SaleOrderEntity CoreSalesFlowNotifier::completeCheckout(const ActorContext &actor,
                                                        const std::optional<QString> &idempotencyKey,
                                                        const QString &receiptNo)
{
    CoreSalesFlowState submitting = state().copyWith(
            { .isSubmitting = true, .errorMessage = [] { return std::optional<QString>(); } });
    // The request holds the cart as it stands now; a cart loaded meanwhile (by a listener of
    // the change below) does not change it.
    const CheckoutRequest request { submitting, receiptNo, idempotencyKey, actor, std::nullopt };
    // Must follow the building of the request, since the move gives up the contents of submitting.
    setState(std::move(submitting));
    try {
        SaleOrderEntity sale = m_checkout->execute(request);
        // Built from the default state, so the customer, discount and splets of the sold cart go
        // together with its lines.
        CoreSalesFlowState done;
        done.lastSale = sale;
        setState(std::move(done));
        return sale;
    } catch (const std::exception &error) {
        const QString text = coreSalesErrorText(error);
        // Based on state() as it is now, not on the submitted copy, so changes made during the
        // checkout are kept.
        setState(state().copyWith({ .isSubmitting = false,
                                    .errorMessage = [text] { return std::optional<QString>(text); } }));
        // Rethrown with its type intact, by which the adapter tells the maintenance refusal from
        // other errors.
        throw;
    }
}

} // namespace korvane::core_next
