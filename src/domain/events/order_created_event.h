#pragma once

#include "domain/events/order_totals_event.h"

namespace korvane {

// A new order with an order number was stored.
class OrderCreatedEvent : public OrderTotalsEvent
{
public:
    // `totalAmount` is subtotal minus discount (not below 0), `paidAmount` what was paid at
    // creation; `paymentStatus` is "Ödendi", "Kısmi Ödeme" or "Vadeli".
    OrderCreatedEvent(double totalAmount,
                      QString orderNumber,
                      QString customerId,
                      QStringList itemNames,
                      double discountAmount,
                      std::optional<QString> notes,
                      double paidAmount,
                      double debtAmount,
                      QString paymentStatus,
                      QString paymentMethod,
                      std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderTotalsEvent(
                EventType::orderCreated,
                std::move(orderNumber),
                std::move(customerId),
                std::move(notes),
                { totalAmount, discountAmount, paidAmount, debtAmount, std::move(itemNames) },
                std::move(occurredAt))
        , m_paymentStatus(std::move(paymentStatus))
        , m_paymentMethod(std::move(paymentMethod))
    { }

    const std::optional<QString> &notes() const { return remark(); }
    const QString &paymentStatus() const { return m_paymentStatus; }
    const QString &paymentMethod() const { return m_paymentMethod; }

private:
    QString m_paymentStatus;
    QString m_paymentMethod;
};

} // namespace korvane
