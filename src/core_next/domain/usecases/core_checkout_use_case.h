#pragma once

// Turns the Core Next cart into a stored sale: the sale, its lines, the stock it takes with one
// movement per line, the payment parts, the cash drawer's inflow, the ledger debit for what is
// left unpaid and the two sync events, all in one transaction or not at all. A repeated request
// is answered with the sale already stored.

#include "core_next/domain/models/core_cart.h"
#include "core_next/domain/models/rbac.h"

#include <functional>
#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

struct CheckoutRequest
{
    CoreSalesFlowState state;
    QString receiptNo;
    std::optional<QString> idempotencyKey;
    ActorContext actor;
    std::optional<QString> branchId;
};

class CoreCheckoutUseCase
{
public:
    using IdGenerator = std::function<QString()>;

    // Ids are random UUIDs unless a generator is given.
    explicit CoreCheckoutUseCase(std::shared_ptr<CoreAppDatabase> database,
                                 IdGenerator newId = {});

    // The stored sale: the one just written, or the one stored before for the same request.
    // Throws StateError with the checks' Turkish messages, AuthorizationException, the ledger's
    // and the payload builders' refusals, CutoffMaintenanceActiveException during maintenance,
    // or the database's error; nothing of a refused sale is written.
    SaleOrderEntity execute(const CheckoutRequest &request);

private:
    SaleOrderEntity evaluateExistingSale(const Json &row,
                                         const QString &effectiveKey,
                                         const CheckoutRequest &request);
    SaleOrderEntity reconstructSaleOrder(const QString &saleId);
    std::optional<Json> findExisting(const QString &effectiveKey, const QString &receiptNo);

    std::shared_ptr<CoreAppDatabase> m_database;
    IdGenerator m_newId;
};

// The line's VAT in whole kuruş, halves away from zero: 999 at 18 % is 180.
MoneyCents coreLineVat(MoneyCents lineTotal, int vatRate);

} // namespace korvane::core_next
