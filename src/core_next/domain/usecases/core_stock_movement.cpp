#include "core_next/domain/usecases/core_stock_movement.h"

namespace korvane::core_next {

void CoreStockMovement::apply(DbExecutor &tx) const
{
    tx.rawUpdate(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + ?, "
                                "updated_at = ? WHERE id = ?"),
                 { delta, createdAtMs, productId });
    // One prepared statement for every movement, not a row map spelled out into SQL per line.
    tx.rawInsert(
            QStringLiteral("INSERT INTO stock_movements (id, product_id, branch_id, reference_id, "
                           "reference_type, quantity_delta, previous_stock, new_stock, reason, "
                           "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { id,
              productId,
              branchId,
              referenceId,
              referenceType,
              delta,
              previousStock,
              previousStock + delta,
              reason,
              createdBy,
              createdAtMs });
}

} // namespace korvane::core_next
