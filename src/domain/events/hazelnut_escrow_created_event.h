/*
 * Carries the details of one escrow intake from the code that stored the lot to the event's
 * handlers. The constructor passes the fixed event type and the time to the base class and keeps
 * the rest as given. Handlers then read the values through const getters, without having to load
 * the lot again.
 */
#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// A farmer's hazelnuts were taken into a warehouse as an escrow lot.
class HazelnutEscrowCreatedEvent : public DomainEvent
{
public:
    // Nothing is calculated or checked here: the net weight is not derived from gross and tare, so
    // the caller passes figures that already agree. The numbers are told apart only by position,
    // and int and double convert into each other, so keep their order when changing a call.
    HazelnutEscrowCreatedEvent(QString escrowId,
                               QString customerId,
                               std::optional<QString> customerName,
                               std::optional<QString> customerPhone,
                               std::optional<QString> receiptNo,
                               double grossKg,
                               int sackCount,
                               double tareKg,
                               double netKg,
                               double rendiment,
                               double lotRemainingKg,
                               double totalEscrowKg,
                               std::optional<QString> warehouseName,
                               std::optional<QString> note,
                               std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::hazelnutEscrowCreated, std::move(occurredAt))
        , m_escrowId(std::move(escrowId))
        , m_customerId(std::move(customerId))
        , m_customerName(std::move(customerName))
        , m_customerPhone(std::move(customerPhone))
        , m_receiptNo(std::move(receiptNo))
        , m_grossKg(grossKg)
        , m_sackCount(sackCount)
        , m_tareKg(tareKg)
        , m_netKg(netKg)
        , m_rendiment(rendiment)
        , m_lotRemainingKg(lotRemainingKg)
        , m_totalEscrowKg(totalEscrowKg)
        , m_warehouseName(std::move(warehouseName))
        , m_note(std::move(note))
    { }

    const QString &escrowId() const { return m_escrowId; }
    const QString &customerId() const { return m_customerId; }
    // An absent value is std::nullopt, which differs from a present but empty string; test it
    // before use. The same holds for the other optional getters.
    const std::optional<QString> &customerName() const { return m_customerName; }
    const std::optional<QString> &customerPhone() const { return m_customerPhone; }
    const std::optional<QString> &receiptNo() const { return m_receiptNo; }
    double grossKg() const { return m_grossKg; }
    int sackCount() const { return m_sackCount; }
    double tareKg() const { return m_tareKg; }
    double netKg() const { return m_netKg; }
    // Percent.
    double rendiment() const { return m_rendiment; }
    // The kilograms of this lot still in escrow.
    double lotRemainingKg() const { return m_lotRemainingKg; }
    // The remaining kilograms of all the customer's lots that are not closed, read after this lot
    // was stored.
    double totalEscrowKg() const { return m_totalEscrowKg; }
    const std::optional<QString> &warehouseName() const { return m_warehouseName; }
    const std::optional<QString> &note() const { return m_note; }

private:
    // The values have no setters and the base class deletes assignment, so all handlers sharing
    // the event read the same data. References returned by the getters last only as long as the
    // event.
    QString m_escrowId;
    QString m_customerId;
    std::optional<QString> m_customerName;
    std::optional<QString> m_customerPhone;
    std::optional<QString> m_receiptNo;
    double m_grossKg;
    int m_sackCount;
    double m_tareKg;
    double m_netKg;
    double m_rendiment;
    double m_lotRemainingKg;
    double m_totalEscrowKg;
    std::optional<QString> m_warehouseName;
    std::optional<QString> m_note;
};

} // namespace korvane
