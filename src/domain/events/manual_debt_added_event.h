#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// A debt was written to a customer's account by hand.
class ManualDebtAddedEvent : public DomainEvent
{
public:
    ManualDebtAddedEvent(QString transactionId,
                         QString customerId,
                         double amount,
                         QString note,
                         std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::debtCreated, std::move(occurredAt))
        , m_transactionId(std::move(transactionId))
        , m_customerId(std::move(customerId))
        , m_amount(amount)
        , m_note(std::move(note))
    { }

    // The new ledger row's id.
    const QString &transactionId() const { return m_transactionId; }
    const QString &customerId() const { return m_customerId; }
    // Lira, greater than 0.
    double amount() const { return m_amount; }
    // Trimmed; may be empty.
    const QString &note() const { return m_note; }

private:
    QString m_transactionId;
    QString m_customerId;
    double m_amount;
    QString m_note;
};

} // namespace korvane
