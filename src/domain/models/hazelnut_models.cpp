#include "domain/models/hazelnut_models.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

// A text the record cannot do without: absent or not text fails the read.
QString hazelnutRequiredText(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    if (!value.is_string())
        throw ArgumentError(QStringLiteral("Fındık kaydında zorunlu alan eksik: ")
                            + QString::fromLatin1(key));
    return QString::fromStdString(value.get<std::string>());
}

// A number column: an integer or a real; absent or null takes the default.
double hazelnutReal(const Json &row, const char *key, double fallback)
{
    const Json &value = row::field(row, key);
    if (value.is_number())
        return value.get<double>();
    return fallback;
}

std::optional<QString> hazelnutOptionalText(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

QString hazelnutText(const Json &row, const char *key, const QString &fallback)
{
    return hazelnutOptionalText(row, key).value_or(fallback);
}

// Times are ISO text; anything else, or text that is no ISO time, is now.
QDateTime hazelnutTime(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    if (value.is_string()) {
        if (auto when = parseIsoDateTimeText(QString::fromStdString(value.get<std::string>())))
            return *when;
    }
    return parseFlexibleDateTime(Json());
}

bool hazelnutActive(const Json &row, const char *key)
{
    const Json &value = row::field(row, key);
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_boolean())
        return value.get<bool>();
    return true;
}

} // namespace

bool HazelnutSettlement::isKnown(const QString &kind)
{
    return kind == accountCredit || kind == offsetDebt || kind == cashPaid;
}

QString customerEscrowMovementTypeText(CustomerEscrowMovementType type)
{
    switch (type) {
    case CustomerEscrowMovementType::escrowIn:
        return QStringLiteral("CustomerEscrowMovementType.escrowIn");
    case CustomerEscrowMovementType::priceCut:
        return QStringLiteral("CustomerEscrowMovementType.priceCut");
    case CustomerEscrowMovementType::returnOut:
        return QStringLiteral("CustomerEscrowMovementType.returnOut");
    }
    return {};
}

WarehouseEntity WarehouseEntity::fromMap(const Json &row)
{
    WarehouseEntity w;
    w.id = hazelnutRequiredText(row, "id");
    w.companyId = hazelnutOptionalText(row, "company_id");
    w.name = hazelnutText(row, "name", QStringLiteral("Depo"));
    w.location = hazelnutOptionalText(row, "location");
    w.capacityKg = hazelnutReal(row, "capacity_kg", 0.0);
    w.currentStockKg = hazelnutReal(row, "current_stock_kg", 0.0);
    w.averageRendiment = hazelnutReal(row, "average_rendiment", 50.0);
    w.isActive = hazelnutActive(row, "is_active");
    w.createdAt = hazelnutTime(row, "created_at");
    w.updatedAt = hazelnutTime(row, "updated_at");
    return w;
}

Json WarehouseEntity::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["company_id"] = row::optionalJson(companyId);
    row["name"] = name;
    row["location"] = row::optionalJson(location);
    row["capacity_kg"] = capacityKg;
    row["current_stock_kg"] = currentStockKg;
    row["average_rendiment"] = averageRendiment;
    row["is_active"] = isActive ? 1 : 0;
    row["created_at"] = row::timeText(createdAt.toLocalTime());
    row["updated_at"] = row::timeText(updatedAt.toLocalTime());
    return row;
}

WarehouseEntity WarehouseEntity::copyWith(const QString &newName,
                                          double newCapacityKg,
                                          const QDateTime &newUpdatedAt,
                                          const std::optional<QString> &newLocation) const
{
    WarehouseEntity copy = *this;
    copy.name = newName;
    copy.capacityKg = newCapacityKg;
    copy.updatedAt = newUpdatedAt;
    if (newLocation)
        copy.location = newLocation;
    return copy;
}

CustomerHazelnutEscrowEntity CustomerHazelnutEscrowEntity::fromMap(const Json &row)
{
    CustomerHazelnutEscrowEntity e;
    e.id = hazelnutRequiredText(row, "id");
    e.companyId = hazelnutOptionalText(row, "company_id");
    e.customerId = hazelnutRequiredText(row, "customer_id");
    e.warehouseId = hazelnutRequiredText(row, "warehouse_id");
    e.warehouseName = hazelnutOptionalText(row, "warehouse_name");
    e.customerName = hazelnutOptionalText(row, "customer_name");
    e.customerPhone = hazelnutOptionalText(row, "customer_phone");
    e.receiptNo = hazelnutOptionalText(row, "receipt_no");
    e.grossKg = hazelnutReal(row, "gross_kg", 0.0);
    e.sackCount = row::integer(row, "sack_count", 0);
    e.tareKg = hazelnutReal(row, "tare_kg", 0.0);
    e.netKg = hazelnutReal(row, "net_kg", 0.0);
    e.rendiment = hazelnutReal(row, "rendiment", 50.0);
    e.remainingKg = hazelnutReal(row, "remaining_kg", 0.0);
    e.status = hazelnutText(row, "status", QStringLiteral("active"));
    e.notes = hazelnutOptionalText(row, "notes");
    e.createdBy = hazelnutOptionalText(row, "created_by");
    e.createdAt = hazelnutTime(row, "created_at");
    e.updatedAt = hazelnutTime(row, "updated_at");
    return e;
}

Json CustomerHazelnutEscrowEntity::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["company_id"] = row::optionalJson(companyId);
    row["customer_id"] = customerId;
    row["warehouse_id"] = warehouseId;
    row["receipt_no"] = row::optionalJson(receiptNo);
    row["gross_kg"] = grossKg;
    row["sack_count"] = sackCount;
    row["tare_kg"] = tareKg;
    row["net_kg"] = netKg;
    row["rendiment"] = rendiment;
    row["remaining_kg"] = remainingKg;
    row["status"] = status;
    row["notes"] = row::optionalJson(notes);
    row["created_by"] = row::optionalJson(createdBy);
    row["created_at"] = row::timeText(createdAt.toLocalTime());
    row["updated_at"] = row::timeText(updatedAt.toLocalTime());
    return row;
}

WarehouseHazelnutMovementEntity WarehouseHazelnutMovementEntity::fromMap(const Json &row)
{
    WarehouseHazelnutMovementEntity m;
    m.id = hazelnutRequiredText(row, "id");
    m.companyId = hazelnutOptionalText(row, "company_id");
    m.warehouseId = hazelnutRequiredText(row, "warehouse_id");
    m.movementType = hazelnutText(row, "movement_type", QStringLiteral("ESCROW_IN"));
    m.quantityKg = hazelnutReal(row, "quantity_kg", 0.0);
    m.rendiment = hazelnutReal(row, "rendiment", 50.0);
    m.balanceKgAfter = hazelnutReal(row, "balance_kg_after", 0.0);
    m.averageRendimentAfter = hazelnutReal(row, "average_rendiment_after", 50.0);
    m.referenceId = hazelnutOptionalText(row, "reference_id");
    m.description = hazelnutOptionalText(row, "description");
    m.createdBy = hazelnutOptionalText(row, "created_by");
    m.createdAt = hazelnutTime(row, "created_at");
    return m;
}

Json WarehouseHazelnutMovementEntity::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["company_id"] = row::optionalJson(companyId);
    row["warehouse_id"] = warehouseId;
    row["movement_type"] = movementType;
    row["quantity_kg"] = quantityKg;
    row["rendiment"] = rendiment;
    row["balance_kg_after"] = balanceKgAfter;
    row["average_rendiment_after"] = averageRendimentAfter;
    row["reference_id"] = row::optionalJson(referenceId);
    row["description"] = row::optionalJson(description);
    row["created_by"] = row::optionalJson(createdBy);
    row["created_at"] = row::timeText(createdAt.toLocalTime());
    return row;
}

HazelnutPriceCutEntity HazelnutPriceCutEntity::fromMap(const Json &row)
{
    HazelnutPriceCutEntity c;
    c.id = hazelnutRequiredText(row, "id");
    c.companyId = hazelnutOptionalText(row, "company_id");
    c.escrowId = hazelnutRequiredText(row, "escrow_id");
    c.customerId = hazelnutRequiredText(row, "customer_id");
    c.cutKg = hazelnutReal(row, "cut_kg", 0.0);
    c.rendiment = hazelnutReal(row, "rendiment", 50.0);
    c.basePrice50 = hazelnutReal(row, "base_price_50", 0.0);
    c.effectivePrice = hazelnutReal(row, "effective_price", 0.0);
    c.totalAmount = hazelnutReal(row, "total_amount", 0.0);
    c.settlementType
            = hazelnutText(row, "settlement_type", HazelnutSettlement::accountCredit);
    c.financialTransactionId = hazelnutOptionalText(row, "financial_transaction_id");
    c.notes = hazelnutOptionalText(row, "notes");
    c.createdBy = hazelnutOptionalText(row, "created_by");
    c.createdAt = hazelnutTime(row, "created_at");
    return c;
}

Json HazelnutPriceCutEntity::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["company_id"] = row::optionalJson(companyId);
    row["escrow_id"] = escrowId;
    row["customer_id"] = customerId;
    row["cut_kg"] = cutKg;
    row["rendiment"] = rendiment;
    row["base_price_50"] = basePrice50;
    row["effective_price"] = effectivePrice;
    row["total_amount"] = totalAmount;
    row["settlement_type"] = settlementType;
    row["financial_transaction_id"] = row::optionalJson(financialTransactionId);
    row["notes"] = row::optionalJson(notes);
    row["created_by"] = row::optionalJson(createdBy);
    row["created_at"] = row::timeText(createdAt.toLocalTime());
    return row;
}

} // namespace korvane
