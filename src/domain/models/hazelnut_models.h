#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// One escrow batch: one delivery of a farmer's hazelnuts into a warehouse (a row of
// customer_hazelnut_escrow, with the warehouse and customer names its queries join in).
// Weights in kg.
struct CustomerHazelnutEscrowEntity
{
    QString id;
    std::optional<QString> companyId;
    QString customerId;
    QString warehouseId;
    std::optional<QString> warehouseName;
    std::optional<QString> customerName;
    std::optional<QString> customerPhone;
    std::optional<QString> receiptNo;
    double grossKg = 0.0;
    qint64 sackCount = 0;
    double tareKg = 0.0;
    double netKg = 0.0;
    double rendiment = 50.0;
    double remainingKg = 0.0;
    QString status = QStringLiteral("active");
    std::optional<QString> notes;
    std::optional<QString> createdBy;
    QDateTime createdAt;
    QDateTime updatedAt;
};

// One purchase of escrowed hazelnuts from one batch (a row of hazelnut_price_cuts); prices per
// kg, amounts in lira.
struct HazelnutPriceCutEntity
{
    QString id;
    std::optional<QString> companyId;
    QString escrowId;
    QString customerId;
    double cutKg = 0.0;
    double rendiment = 50.0;
    double basePrice50 = 0.0;
    double effectivePrice = 0.0;
    double totalAmount = 0.0;
    // "ACCOUNT_CREDIT", "OFFSET_DEBT" or "CASH_PAID".
    QString settlementType = QStringLiteral("ACCOUNT_CREDIT");
    std::optional<QString> financialTransactionId;
    std::optional<QString> notes;
    std::optional<QString> createdBy;
    QDateTime createdAt;
};

} // namespace korvane
