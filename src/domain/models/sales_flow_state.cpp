#include "domain/models/sales_flow_state.h"

#include "domain/utils/line_amount.h"
#include "domain/utils/safe_money.h"
#include "platform/errors/app_error.h"

#include <array>

namespace korvane {

namespace {

constexpr std::array salesFlowStatusNames { "idle",           "customerSelected", "productsAdded",
                                            "paymentPending", "processing",       "completed",
                                            "failed" };
constexpr std::array salesFlowEventNames { "selectCustomer", "deselectCustomer", "addProduct",
                                           "removeProduct",  "clearCart",        "proceedToPayment",
                                           "submitPayment",  "completePayment",  "failPayment",
                                           "reset",          "restoreSession" };

using S = SalesFlowStatus;
constexpr std::optional<S> x = std::nullopt;

// Rows are events, columns statuses, both in declaration order.
// clang-format off
constexpr std::optional<S> salesFlowTable[11][7] = {
    //                     idle                 customerSelected     productsAdded     paymentPending     processing    completed            failed
    /* selectCustomer   */ { S::customerSelected, S::customerSelected, S::productsAdded, S::paymentPending, x,            S::customerSelected, S::failed },
    /* deselectCustomer */ { x,                   S::idle,             S::productsAdded, S::paymentPending, x,            x,                   S::failed },
    /* addProduct       */ { S::productsAdded,    S::productsAdded,    S::productsAdded, S::productsAdded,  x,            S::productsAdded,    S::productsAdded },
    /* removeProduct    */ { x,                   x,                   S::productsAdded, S::productsAdded,  x,            x,                   S::productsAdded },
    /* clearCart        */ { S::idle,             S::idle,             S::idle,          S::idle,           x,            S::idle,             S::idle },
    /* proceedToPayment */ { x,                   x,                   S::paymentPending, x,                x,            x,                   S::paymentPending },
    /* submitPayment    */ { x,                   x,                   S::processing,    S::processing,     x,            x,                   S::processing },
    /* completePayment  */ { x,                   x,                   x,                x,                 S::completed, x,                   x },
    /* failPayment      */ { x,                   x,                   x,                x,                 S::failed,    x,                   x },
    /* reset            */ { S::idle,             S::idle,             S::idle,          S::idle,           S::idle,      S::idle,             S::idle },
    /* restoreSession   */ { S::paymentPending,   x,                   x,                x,                 x,            x,                   x },
};
// clang-format on

} // namespace

QString salesFlowStatusName(SalesFlowStatus status)
{
    return QString::fromLatin1(salesFlowStatusNames.at(static_cast<size_t>(status)));
}

QString salesFlowEventName(SalesFlowEvent event)
{
    return QString::fromLatin1(salesFlowEventNames.at(static_cast<size_t>(event)));
}

QString salesFlowStatusText(SalesFlowStatus status)
{
    return QStringLiteral("SalesFlowStatus.") + salesFlowStatusName(status);
}

QString salesFlowEventText(SalesFlowEvent event)
{
    return QStringLiteral("SalesFlowEvent.") + salesFlowEventName(event);
}

std::optional<SalesFlowStatus> salesFlowStatusNamed(const QString &name)
{
    for (size_t i = 0; i < salesFlowStatusNames.size(); ++i)
        if (name == QLatin1String(salesFlowStatusNames[i]))
            return static_cast<SalesFlowStatus>(i);
    return std::nullopt;
}

SalesFlowStatus salesFlowTransition(SalesFlowStatus from, SalesFlowEvent event)
{
    const std::optional<SalesFlowStatus> to
            = salesFlowTable[static_cast<size_t>(event)][static_cast<size_t>(from)];
    if (!to)
        throw StateError(QStringLiteral("🔴 FSM TRANSITION FAILURE: Invalid transition from ")
                         + salesFlowStatusText(from) + QStringLiteral(" using event ")
                         + salesFlowEventText(event) + QLatin1Char('.'));
    return *to;
}

qint64 cartSubtotalCents(const CartQuantities &quantities, const CartProducts &products)
{
    qint64 cents = 0;
    std::size_t at = 0;
    for (const auto &[id, quantity] : quantities.entries()) {
        const ProductEntity *product = products.find(id, at++);
        if (!product)
            continue;
        cents += product->isWeighed() ? LineAmount::weighedCents(product->priceCents(), quantity)
                                      : LineAmount::pieceCents(product->priceCents(), quantity);
    }
    return cents;
}

qint64 SalesFlowState::discountAmountCents() const
{
    return SafeMoney::toCents(discountAmount);
}

qint64 SalesFlowState::paidAmountCents() const
{
    return SafeMoney::toCents(paidAmount);
}

qint64 SalesFlowState::totalCents() const
{
    const qint64 cents = subtotalCents() - discountAmountCents();
    return cents < 1 ? 0 : cents;
}

} // namespace korvane
