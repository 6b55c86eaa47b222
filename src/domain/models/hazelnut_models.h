#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {
namespace fields {
class RowSink;
}

// A time many records of one write are stamped with, held in the form their rows store it: the
// write formats it once rather than once a record. A record's time equal to it is written as
// this text, any other time is formatted as usual.
class HazelnutStamp
{
public:
    explicit HazelnutStamp(const QDateTime &when);

    const QDateTime &when() const { return m_when; }
    // Whether `time` is this instant, written as this stamp's text.
    bool stamps(const QDateTime &time) const { return time == m_when; }
    // As a row's column holds it (null when the time is invalid), and as json::dump writes it.
    const std::optional<QByteArray> &utf8() const { return m_utf8; }
    const std::string &dumped() const { return m_dumped; }

private:
    QDateTime m_when;
    std::optional<QByteArray> m_utf8;
    std::string m_dumped;
};

// The hazelnut module's records. Weights are kilograms and amounts lira, as reals. Each stored
// record reads a row with fromMap (numbers may be integers or reals, a missing number takes its
// default, an unreadable time is now, a missing required text fails) and writes one with toMap
// (local ISO times, booleans as 1/0, every key, nulls included); the row keys are also the keys
// of the records' sync payloads.

// One warehouse (a row of `warehouses`); the main one is `wh-main`.
struct WarehouseEntity
{
    static inline const QString kMainId = QStringLiteral("wh-main");

    QString id;
    std::optional<QString> companyId;
    QString name = QStringLiteral("Depo");
    std::optional<QString> location;
    double capacityKg = 0.0;
    double currentStockKg = 0.0;
    // Stock-weighted average rendiment of the stock.
    double averageRendiment = 50.0;
    bool isActive = true;
    QDateTime createdAt;
    QDateTime updatedAt;

    static WarehouseEntity fromMap(const Json &row);
    Json toMap() const;
    // A new name, capacity and update time, and a new location when one is given; stock, average
    // and active flag stay, as an edit must not change what intake and dispatch keep.
    WarehouseEntity copyWith(const QString &newName,
                             double newCapacityKg,
                             const QDateTime &newUpdatedAt,
                             const std::optional<QString> &newLocation = std::nullopt) const;

    bool operator==(const WarehouseEntity &) const = default;
};

// One escrow batch: one delivery of a farmer's hazelnuts into a warehouse (a row of
// customer_hazelnut_escrow, with the warehouse and customer names its queries join in).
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
    // "active", "partially_cut" or "closed".
    QString status = QStringLiteral("active");
    std::optional<QString> notes;
    std::optional<QString> createdBy;
    QDateTime createdAt;
    QDateTime updatedAt;

    static CustomerHazelnutEscrowEntity fromMap(const Json &row);
    // The sixteen stored keys; the joined names are never written.
    Json toMap() const;
    // toMap's row as json::dump writes it (the batch's sync payload), without building the row;
    // a time equal to `stamp` takes the stamp's text.
    std::string toMapText(const HazelnutStamp *stamp = nullptr) const;

    bool operator==(const CustomerHazelnutEscrowEntity &) const = default;
};

// One change of a warehouse's stock (a row of warehouse_hazelnut_movements).
struct WarehouseHazelnutMovementEntity
{
    QString id;
    std::optional<QString> companyId;
    QString warehouseId;
    // "ESCROW_IN", "TRANSFER_OUT", "TRANSFER_IN", or a dispatch's kind ("SALE_OUT", "RETURN_OUT").
    QString movementType = QStringLiteral("ESCROW_IN");
    // Always positive.
    double quantityKg = 0.0;
    double rendiment = 50.0;
    double balanceKgAfter = 0.0;
    double averageRendimentAfter = 50.0;
    // The batch of an intake, or the other warehouse of a transfer.
    std::optional<QString> referenceId;
    std::optional<QString> description;
    std::optional<QString> createdBy;
    QDateTime createdAt;

    static WarehouseHazelnutMovementEntity fromMap(const Json &row);
    Json toMap() const;

    bool operator==(const WarehouseHazelnutMovementEntity &) const = default;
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

    static HazelnutPriceCutEntity fromMap(const Json &row);
    Json toMap() const;
    // toMap's row as json::dump writes it (the cut's sync payload), without building the row;
    // a time equal to `stamp` takes the stamp's text.
    std::string toMapText(const HazelnutStamp *stamp = nullptr) const;
    // toMap's columns as an insert's "(...) VALUES (?, ...)", and its values put on those
    // placeholders in the same order.
    static const std::string &insertColumns();
    void writeRow(fields::RowSink &sink, const HazelnutStamp *stamp = nullptr) const;

    bool operator==(const HazelnutPriceCutEntity &) const = default;
};

// The three ways a price cut is settled.
namespace HazelnutSettlement {
inline const QString accountCredit = QStringLiteral("ACCOUNT_CREDIT");
inline const QString offsetDebt = QStringLiteral("OFFSET_DEBT");
inline const QString cashPaid = QStringLiteral("CASH_PAID");
bool isKnown(const QString &kind);
} // namespace HazelnutSettlement

enum class CustomerEscrowMovementType { escrowIn, priceCut, returnOut };

// "CustomerEscrowMovementType." + the value name.
QString customerEscrowMovementTypeText(CustomerEscrowMovementType type);

// One line of a customer's escrow history, built in memory from a batch or a price cut.
struct CustomerEscrowMovementEntity
{
    QString id;
    QString customerId;
    QString escrowId;
    CustomerEscrowMovementType type = CustomerEscrowMovementType::escrowIn;
    QDateTime date;
    double kg = 0.0;
    double rendiment = 50.0;
    // Open escrow kg after this line.
    double runningBalanceKg = 0.0;
    std::optional<QString> receiptNo;
    std::optional<QString> warehouseName;
    std::optional<QString> warehouseId;
    std::optional<double> grossKg;
    std::optional<double> tareKg;
    std::optional<qint64> sackCount;
    std::optional<double> basePrice50;
    std::optional<double> effectivePrice;
    std::optional<double> totalAmount;
    std::optional<QString> settlementType;
    std::optional<QString> notes;
    std::optional<QString> createdBy;

    bool operator==(const CustomerEscrowMovementEntity &) const = default;
};

// What a bulk price cut wrote.
struct BulkPriceCutResult
{
    // In the order of the batches cut.
    QList<HazelnutPriceCutEntity> cuts;
    double totalAmount = 0.0;
    // The customer's open escrow kg left, never below 0.
    double remainingKg = 0.0;
    // Shared by every row of the cut.
    QDateTime createdAt;
};

} // namespace korvane
