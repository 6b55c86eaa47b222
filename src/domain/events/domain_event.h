#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// The kind of a domain event. No behaviour depends on the numeric values.
enum class EventType {
    saleCreated,
    saleCancelled,
    paymentAdded,
    stockChanged,
    debtCreated,
    collectionRecorded,
    orderCreated,
    orderPreparing,
    orderReady,
    orderShipped,
    orderDelivered,
    orderCancelled,
    hazelnutEscrowCreated,
    hazelnutPriceCut,
};

// "EventType.saleCreated".
QString toString(EventType type);

// An immutable record of something that happened to the business data. Services publish events on
// the bus after the change (inside a database transaction: at its commit); the customer-message
// handler turns them into texts, so an event carries everything it needs except contact data.
class DomainEvent
{
public:
    virtual ~DomainEvent() = default;

    EventType type() const { return m_type; }
    const QDateTime &occurredAt() const { return m_occurredAt; }

    // "EventType.orderReady at 2025-03-01T10:15:00.000" (local time without a zone suffix).
    QString toString() const;

protected:
    // Without a time the event carries the moment it was built.
    DomainEvent(EventType type, std::optional<QDateTime> occurredAt);
    DomainEvent(const DomainEvent &) = default;
    DomainEvent &operator=(const DomainEvent &) = delete;

private:
    EventType m_type;
    QDateTime m_occurredAt;
};

} // namespace korvane
