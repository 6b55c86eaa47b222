#include "core_next/domain/models/core_cart.h"

#include "domain/utils/line_amount.h"

#include <algorithm>

namespace korvane::core_next {

MoneyCents CoreCartItem::lineTotal() const
{
    const qint64 cents = isWeighed ? LineAmount::weighedCents(unitPrice.value(), quantity)
                                   : LineAmount::pieceCents(unitPrice.value(), quantity);
    return MoneyCents(std::max<qint64>(cents, 0));
}

CoreCartItem CoreCartItem::copyWith(qint64 newQuantity) const
{
    return CoreCartItem { product, newQuantity, unitPrice, MoneyCents(0), isWeighed };
}

MoneyCents CoreSalesFlowState::subtotal() const
{
    MoneyCents sum;
    for (const CoreCartItem &item : items)
        sum = sum + item.lineTotal();
    return sum;
}

MoneyCents CoreSalesFlowState::total() const
{
    const MoneyCents net = subtotal() - generalDiscount;
    return net.value() > 0 ? net : MoneyCents(0);
}

MoneyCents CoreSalesFlowState::paidTotal() const
{
    MoneyCents sum;
    for (const PaymentSplitEntity &part : paymentSplits)
        if (part.type != PaymentType::onAccount)
            sum = sum + part.amount;
    return sum;
}

MoneyCents CoreSalesFlowState::debtTotal() const
{
    const MoneyCents debt = total() - paidTotal();
    return debt.value() > 0 ? debt : MoneyCents(0);
}

CoreSalesFlowState CoreSalesFlowState::copyWith(const Changes &changes) const
{
    CoreSalesFlowState next = *this;
    if (changes.items)
        next.items = *changes.items;
    if (changes.selectedCustomer)
        next.selectedCustomer = (*changes.selectedCustomer)();
    if (changes.generalDiscount)
        next.generalDiscount = *changes.generalDiscount;
    if (changes.paymentSplits)
        next.paymentSplits = *changes.paymentSplits;
    if (changes.isSubmitting)
        next.isSubmitting = *changes.isSubmitting;
    if (changes.errorMessage)
        next.errorMessage = (*changes.errorMessage)();
    return next;
}

} // namespace korvane::core_next
