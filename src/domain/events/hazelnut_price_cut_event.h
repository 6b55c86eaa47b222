/*
 * Carries the outcome of one price cut to the event's handlers: who was settled, how much, at
 * which prices and how. The constructor fixes the event type, and the values can only be read
 * afterwards.
 */
#pragma once

#include "domain/events/domain_event.h"

namespace korvane {

// Escrowed hazelnuts were turned into a purchase at a price.
class HazelnutPriceCutEvent : public DomainEvent
{
public:
    // The name is required here, while phone and note may be absent. Without a time, the base
    // class stamps the event with the moment it is built.
    HazelnutPriceCutEvent(QString customerId,
                          QString customerName,
                          std::optional<QString> customerPhone,
                          double cutKg,
                          double rendiment,
                          double basePrice,
                          double effectivePrice,
                          double totalAmount,
                          QString settlementType,
                          double remainingEscrowKg,
                          std::optional<QString> note,
                          std::optional<QDateTime> occurredAt = std::nullopt)
        : DomainEvent(EventType::hazelnutPriceCut, std::move(occurredAt))
        , m_customerId(std::move(customerId))
        , m_customerName(std::move(customerName))
        , m_customerPhone(std::move(customerPhone))
        , m_cutKg(cutKg)
        , m_rendiment(rendiment)
        , m_basePrice(basePrice)
        , m_effectivePrice(effectivePrice)
        , m_totalAmount(totalAmount)
        , m_settlementType(std::move(settlementType))
        , m_remainingEscrowKg(remainingEscrowKg)
        , m_note(std::move(note))
    { }

    const QString &customerId() const { return m_customerId; }
    const QString &customerName() const { return m_customerName; }
    const std::optional<QString> &customerPhone() const { return m_customerPhone; }
    // The kilograms settled.
    double cutKg() const { return m_cutKg; }
    double rendiment() const { return m_rendiment; }
    double basePrice() const { return m_basePrice; }
    // Held beside the base price as a separate input; the class does not derive one from the
    // other.
    double effectivePrice() const { return m_effectivePrice; }
    // Taken from the caller, not multiplied from kilograms and price here, so a change to the
    // calculation belongs where the event is created.
    double totalAmount() const { return m_totalAmount; }
    // "CASH_PAID", "OFFSET_DEBT" or "ACCOUNT_CREDIT".
    const QString &settlementType() const { return m_settlementType; }
    // The remaining kilograms of the customer's lots that are not closed, read after the cut.
    double remainingEscrowKg() const { return m_remainingEscrowKg; }
    const std::optional<QString> &note() const { return m_note; }

private:
    QString m_customerId;
    QString m_customerName;
    std::optional<QString> m_customerPhone;
    double m_cutKg;
    double m_rendiment;
    double m_basePrice;
    double m_effectivePrice;
    double m_totalAmount;
    // Kept as plain text and not checked against the known values, so code that compares it must
    // match the spelling exactly.
    QString m_settlementType;
    double m_remainingEscrowKg;
    std::optional<QString> m_note;
};

} // namespace korvane
