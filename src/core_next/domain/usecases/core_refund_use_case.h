#pragma once

// Returns goods of a stored Core Next sale as a sale of its own with status "REFUND" and
// negative amounts: the goods go back to stock and the money back in cash or to the customer's
// account, with one sync event, in one transaction. Partial and repeated refunds go up to what
// remains of the sale; a repeated request is answered with the refund already stored.

#include "core_next/domain/models/core_next_records.h"
#include "core_next/domain/models/rbac.h"

#include <functional>
#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

struct RefundItemRequest
{
    QString productId;
    // Pieces, or grams for goods sold by weight.
    qint64 quantity = 0;
    // The line of the sale the goods come from, when known.
    std::optional<QString> saleItemId;
};

// Where the money of a refund goes, as the user chose it.
enum class RefundMethod {
    // Paid out of the drawer.
    cash,
    // Credited to the sale's customer's account.
    account,
};

struct RefundRequest
{
    QString saleId;
    // Empty: everything that remains.
    QList<RefundItemRequest> items;
    QString reason;
    ActorContext actor;
    std::optional<QString> idempotencyKey;
    bool allowCashRefundForCardSale = false;
    // None: the channel the sale was paid in decides, and a sale paid in several refuses.
    std::optional<RefundMethod> method;
};

// What a refund would pay back, before it is made.
struct RefundQuote
{
    // The refund of the request's items; 0 without items.
    qint64 amountCents = 0;
    // What the sale may still pay back in cash (its card money too when the request lets a
    // card sale be paid back from the drawer).
    qint64 cashRefundableCents = 0;
};

class CoreRefundUseCase
{
public:
    using IdGenerator = std::function<QString()>;

    explicit CoreRefundUseCase(std::shared_ptr<CoreAppDatabase> database, IdGenerator newId = {});

    // Throws StateError, ArgumentError or UnsupportedOperationError with the Turkish messages,
    // AuthorizationException, the ledger's refusals, CutoffMaintenanceActiveException during
    // maintenance, or the database's error; a refusal leaves nothing behind.
    RefundResultEntity execute(const RefundRequest &request);
    // Reads without writing. Throws what the refund would refuse of the request's items (the
    // sale or its lines not stored, more than remains) and the database's error.
    RefundQuote quote(const RefundRequest &request);

private:
    std::shared_ptr<CoreAppDatabase> m_database;
    IdGenerator m_newId;
};

// A refund to a channel this program cannot pay back through (a card).
class RefundChannelUnsupportedError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane::core_next
