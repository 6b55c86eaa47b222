#include "core_next/domain/usecases/core_stock_movement.h"

namespace korvane::core_next {

void CoreStockMovement::apply(DbExecutor &tx) const
{
    tx.rawUpdate(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + ?, "
                                "updated_at = ? WHERE id = ?"),
                 { delta, createdAtMs, productId });
    Json row = Json::object();
    row["id"] = id;
    row["product_id"] = productId;
    row["branch_id"] = branchId;
    row["reference_id"] = referenceId;
    row["reference_type"] = referenceType;
    row["quantity_delta"] = delta;
    row["previous_stock"] = previousStock;
    row["new_stock"] = previousStock + delta;
    row["reason"] = reason;
    row["created_by"] = createdBy;
    row["created_at"] = createdAtMs;
    tx.insert(QStringLiteral("stock_movements"), row, ConflictAlgorithm::none);
}

} // namespace korvane::core_next
