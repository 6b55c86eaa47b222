/*
 * Moves a product's stock by a signed amount and writes the movement row that explains it. One
 * change goes through apply; a caller with several can update each product with applyStock and
 * then write the rows together. Either way stock and rows agree only if both halves run in the
 * caller's one transaction.
 */
#include "core_next/domain/usecases/core_stock_movement.h"

namespace korvane::core_next {

void CoreStockMovement::apply(DbExecutor &tx) const
{
    applyStock(tx);
    insertRows(tx, { *this });
}

void CoreStockMovement::applyStock(DbExecutor &tx) const
{
    tx.rawUpdate(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + ?, "
                                "updated_at = ? WHERE id = ?"),
                 { delta, createdAtMs, productId });
}

void CoreStockMovement::insertRows(DbExecutor &tx, const QList<CoreStockMovement> &movements)
{
    // Must equal the columns named below, the question marks and the values appended per movement.
    constexpr int kValues = 11;
    SqlArgs values;
    values.reserve(size_t(movements.size()) * kValues);
    for (const CoreStockMovement &m : movements) {
        values.emplace_back(m.id);
        values.emplace_back(m.productId);
        values.push_back(m.branchId);
        values.emplace_back(m.referenceId);
        values.emplace_back(m.referenceType);
        values.emplace_back(m.delta);
        values.emplace_back(m.previousStock);
        // The new stock is computed, not read back: previousStock 5 with delta -2 stores 3, so
        // previousStock must be read before applyStock runs.
        values.emplace_back(m.previousStock + m.delta);
        values.emplace_back(m.reason);
        values.emplace_back(m.createdBy);
        values.emplace_back(m.createdAtMs);
    }
    korvane::insertRows(tx,
                        QStringLiteral("INSERT INTO stock_movements (id, product_id, branch_id, "
                                       "reference_id, reference_type, quantity_delta, "
                                       "previous_stock, new_stock, reason, created_by, created_at) "
                                       "VALUES "),
                        QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        kValues,
                        std::move(values));
}

} // namespace korvane::core_next
