/*
 * Carries what subscribers learn when an order becomes ready: its totals, an optional note and a
 * payment status. The constructor packs the money figures and item names into the base class's
 * totals and hands the note up as the shared remark, so only the payment status is stored here.
 */
#pragma once

#include "domain/events/order_totals_event.h"

namespace korvane {

// The named arguments of OrderReadyEvent, in their declaration order:
// `OrderReadyEvent("SP-000012", customerId, 150.0, {.paidAmount = 50.0, .debtAmount = 100.0})`.
struct OrderReadyEventOptions
{
    // Figures are taken as given, never worked out: with a total of 150 and only `.paidAmount =
    // 50.0` named, debtAmount() reports 0, not 100.
    double discountAmount = 0.0;
    std::optional<QString> note;
    double paidAmount = 0.0;
    double debtAmount = 0.0;
    std::optional<QString> paymentStatus;
    QStringList itemNames;
};

// An order moved to "ready".
class OrderReadyEvent : public OrderTotalsEvent
{
public:
    using Options = OrderReadyEventOptions;

    // `options` is taken by value so its texts can be moved; each member is moved from once.
    OrderReadyEvent(QString orderNumber,
                    QString customerId,
                    double totalAmount,
                    Options options = {},
                    std::optional<QDateTime> occurredAt = std::nullopt)
        : OrderTotalsEvent(EventType::orderReady,
                           std::move(orderNumber),
                           std::move(customerId),
                           std::move(options.note),
                           { totalAmount,
                             options.discountAmount,
                             options.paidAmount,
                             options.debtAmount,
                             std::move(options.itemNames) },
                           std::move(occurredAt))
        , m_paymentStatus(std::move(options.paymentStatus))
    { }

    const std::optional<QString> &note() const { return remark(); }
    const std::optional<QString> &paymentStatus() const { return m_paymentStatus; }

private:
    std::optional<QString> m_paymentStatus;
};

} // namespace korvane
