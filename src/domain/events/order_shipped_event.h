/*
 * Carries what subscribers learn when an order ships: its totals, optional notes and a payment
 * status. Money figures and item names go to the base class's totals and the notes become the
 * shared remark, which leaves only the payment status to this class.
 */
#pragma once

#include "domain/events/order_totals_event.h"

namespace korvane {

// The named arguments of OrderShippedEvent, in their declaration order.
struct OrderShippedEventOptions
{
    // Designated initializers must follow this order, in which the discount comes after the
    // payment status.
    double paidAmount = 0.0;
    double debtAmount = 0.0;
    std::optional<QString> paymentStatus;
    double discountAmount = 0.0;
    QStringList itemNames;
};

// An order moved to "shipped".
class OrderShippedEvent : public OrderTotalsEvent
{
public:
    using Options = OrderShippedEventOptions;

    // `notes` has no default, so callers pass std::nullopt explicitly. The totals are filled by
    // position: total 150 with paid 50 and debt 100 becomes { 150, 0, 50, 100 }.
    OrderShippedEvent(QString orderNumber,
                      QString customerId,
                      double totalAmount,
                      std::optional<QString> notes,
                      Options options = {},
                      std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderTotalsEvent(EventType::orderShipped,
                           std::move(orderNumber),
                           std::move(customerId),
                           std::move(notes),
                           { totalAmount,
                             options.discountAmount,
                             options.paidAmount,
                             options.debtAmount,
                             std::move(options.itemNames) },
                           std::move(occurredAt))
        , m_paymentStatus(std::move(options.paymentStatus))
    { }

    const std::optional<QString> &notes() const { return remark(); }
    const std::optional<QString> &paymentStatus() const { return m_paymentStatus; }

private:
    std::optional<QString> m_paymentStatus;
};

} // namespace korvane
