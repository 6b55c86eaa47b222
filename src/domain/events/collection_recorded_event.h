#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// A collection was taken from a customer.
class CollectionRecordedEvent : public DomainEvent
{
public:
    CollectionRecordedEvent(QString transactionId,
                            QString customerId,
                            double amount,
                            double remainingDebt,
                            std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::collectionRecorded, std::move(occurredAt))
        , m_transactionId(std::move(transactionId))
        , m_customerId(std::move(customerId))
        , m_amount(amount)
        , m_remainingDebt(remainingDebt)
    { }

    // The new ledger row's id.
    const QString &transactionId() const { return m_transactionId; }
    const QString &customerId() const { return m_customerId; }
    // The collected amount in lira.
    double amount() const { return m_amount; }
    // The debt after the collection; 0 when nothing is owed or the customer could not be read.
    double remainingDebt() const { return m_remainingDebt; }

private:
    QString m_transactionId;
    QString m_customerId;
    double m_amount;
    double m_remainingDebt;
};

} // namespace korvane
