#pragma once

#include "domain/events/domain_event.h"

#include <QStringList>

namespace korvane {

// A counter sale was recorded. The publisher passes the current time as `occurredAt`.
class SaleCreatedEvent : public DomainEvent
{
public:
    SaleCreatedEvent(double totalAmount,
                     QString saleId,
                     QString customerId,
                     double paidAmount,
                     QString paymentMethod,
                     QStringList itemNames,
                     double discountAmount,
                     std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::saleCreated, std::move(occurredAt))
        , m_totalAmount(totalAmount)
        , m_saleId(std::move(saleId))
        , m_customerId(std::move(customerId))
        , m_paidAmount(paidAmount)
        , m_paymentMethod(std::move(paymentMethod))
        , m_itemNames(std::move(itemNames))
        , m_discountAmount(discountAmount)
    { }

    // The sale total after discount, in lira.
    double totalAmount() const { return m_totalAmount; }
    const QString &saleId() const { return m_saleId; }
    // Empty for a walk-in sale.
    const QString &customerId() const { return m_customerId; }
    double paidAmount() const { return m_paidAmount; }
    const QString &paymentMethod() const { return m_paymentMethod; }
    // Ready-made display lines of the goods.
    const QStringList &itemNames() const { return m_itemNames; }
    double discountAmount() const { return m_discountAmount; }

private:
    double m_totalAmount;
    QString m_saleId;
    QString m_customerId;
    double m_paidAmount;
    QString m_paymentMethod;
    QStringList m_itemNames;
    double m_discountAmount;
};

} // namespace korvane
