/*
 * Carries an order's totals and payment state to handlers once it is delivered. The order data
 * goes to the shared base class, and only the payment status is stored here.
 */
#pragma once

#include "domain/events/order_totals_event.h"

namespace korvane {

// An order was delivered.
class OrderDeliveredEvent : public OrderTotalsEvent
{
public:
    // The braced group follows the base class's order, with the discount second, although it is
    // the last figure among these parameters.
    OrderDeliveredEvent(QString orderNumber,
                        QString customerId,
                        std::optional<QString> notes,
                        double totalAmount,
                        double paidAmount,
                        double debtAmount,
                        QString paymentStatus,
                        QStringList itemNames,
                        double discountAmount,
                        std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderTotalsEvent(
                EventType::orderDelivered,
                std::move(orderNumber),
                std::move(customerId),
                std::move(notes),
                { totalAmount, discountAmount, paidAmount, debtAmount, std::move(itemNames) },
                std::move(occurredAt))
        , m_paymentStatus(std::move(paymentStatus))
    { }

    // Reads the notes back from the base class, which received them as its remark.
    const std::optional<QString> &notes() const { return remark(); }
    const QString &paymentStatus() const { return m_paymentStatus; }

private:
    QString m_paymentStatus;
};

} // namespace korvane
