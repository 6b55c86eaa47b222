#pragma once

namespace korvane {

// A kind this workstation pushes, with the local table its records live in.
struct SyncPushedKind
{
    const char *entityType;
    const char *table;
    int rank; // its place in SyncDependencyOrder: parents before children
    bool pulledIntoTable; // a pulled change of the kind is written to the table
};

// The one list of pushed kinds that the push order, the every-cycle recovery and the pull's
// table lookup all read, so that a kind is added to sync in one place. Listed in the order the
// recovery queues unsynced rows, which is not the push order.
inline constexpr SyncPushedKind kSyncPushedKinds[] = {
    { "product", "products", 0, true },
    { "customer", "customers", 1, true },
    { "sale", "sales", 3, true },
    { "order", "orders", 2, true },
    { "financial_transaction", "financial_transactions", 5, true },
    // A pulled refund is recorded by its own rule, never written to the table as it comes.
    { "refund", "refunds", 4, false },
    { "customer_installment_plan", "customer_installment_plans", 6, true },
    { "customer_installment", "customer_installments", 7, true },
    { "cash_count", "cash_counts", 8, true },
    { "cash_expense", "cash_expenses", 9, true },
    { "gib_invoice", "gib_invoices", 10, true },
};

} // namespace korvane
