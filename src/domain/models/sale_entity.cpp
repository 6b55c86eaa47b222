#include "domain/models/sale_entity.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"

namespace korvane {

SaleEntity SaleEntity::fromMap(const Json &row)
{
    return SaleEntity {
        .id = row::text(row, "id"),
        .customerId = row::text(row, "customer_id"),
        .totalAmount = row::real(row, "total_amount"),
        .paidAmount = row::real(row, "paid_amount"),
        .discountAmount = row::real(row, "discount_amount"),
        .paymentMethod = row::text(row, "payment_method", QStringLiteral("cash")),
        .status = row::text(row, "status", QStringLiteral("completed")),
        .createdAt = parseFlexibleDateTime(row::field(row, "created_at")),
        .items = {},
        .idempotencyKey = row::optionalText(row, "idempotency_key"),
        .isSynced = row::toInt(row::integer(row, "is_synced")),
        .createdBy = row::optionalText(row, "created_by"),
        .refundedAmount = row::real(row, "refunded_amount"),
        .refundState = row::text(row, "fsm_state"),
    };
}

Json SaleEntity::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["customer_id"] = customerId;
    map["total_amount"] = totalAmount;
    map["total_amount_minor"] = row::minorUnits(totalAmount);
    map["paid_amount"] = paidAmount;
    map["paid_amount_minor"] = row::minorUnits(paidAmount);
    map["discount_amount"] = discountAmount;
    map["discount_amount_minor"] = row::minorUnits(discountAmount);
    map["payment_method"] = paymentMethod;
    map["status"] = status;
    map["created_at"] = row::timeText(createdAt);
    map["idempotency_key"] = row::optionalJson(idempotencyKey);
    map["is_synced"] = isSynced;
    map["created_by"] = row::optionalJson(createdBy);
    return map;
}

} // namespace korvane
