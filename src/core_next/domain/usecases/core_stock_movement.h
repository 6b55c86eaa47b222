#pragma once

#include "infrastructure/database/gateway/db_executor.h"

#include <QList>

namespace korvane::core_next {

// One change of a product's stock as a sale or refund records it: the product's stock moved by
// `delta` (kilograms for goods sold by weight, pieces otherwise) and the movement row that
// explains it, inside the caller's transaction. Stock may go below zero.
struct CoreStockMovement
{
    QString id;
    QString productId;
    Json branchId;
    QString referenceId;
    QString referenceType; // "SALE" or "REFUND"
    double delta = 0.0;
    // The stock read before the change, in the same transaction.
    double previousStock = 0.0;
    QString reason;
    QString createdBy;
    qint64 createdAtMs = 0;

    void apply(DbExecutor &tx) const;
    // The product's stock alone; its row is written by insertRows.
    void applyStock(DbExecutor &tx) const;
    // The rows of `movements` in their order, by as few statements as insertRows takes.
    static void insertRows(DbExecutor &tx, const QList<CoreStockMovement> &movements);
};

} // namespace korvane::core_next
