#pragma once

#include "domain/events/order_event.h"

#include <QStringList>

namespace korvane {

// The money side an order event reports, in lira: `totalAmount` is the order's total,
// `paidAmount` what was paid on it so far and `debtAmount` total minus paid, not below 0.
class OrderTotalsEvent : public OrderEvent
{
public:
    double totalAmount() const { return m_totals.totalAmount; }
    double discountAmount() const { return m_totals.discountAmount; }
    double paidAmount() const { return m_totals.paidAmount; }
    double debtAmount() const { return m_totals.debtAmount; }
    // Ready-made display lines of the goods.
    const QStringList &itemNames() const { return m_totals.itemNames; }

protected:
    struct Totals
    {
        double totalAmount;
        double discountAmount;
        double paidAmount;
        double debtAmount;
        QStringList itemNames;
    };

    OrderTotalsEvent(EventType type,
                     QString orderNumber,
                     QString customerId,
                     std::optional<QString> remark,
                     Totals totals,
                     std::optional<QDateTime> occurredAt)
        : OrderEvent(type,
                     std::move(orderNumber),
                     std::move(customerId),
                     std::move(remark),
                     std::move(occurredAt))
        , m_totals(std::move(totals))
    { }

private:
    Totals m_totals;
};

} // namespace korvane
