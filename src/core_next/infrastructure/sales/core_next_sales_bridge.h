#pragma once

// Lets the counter's sales controller record its sales and returns in the Core Next file: the
// sale executor turns the legacy sale request into a Core Next cart and checks it out through
// the sales engine adapter; the refund executor turns a return into a Core Next refund.

#include "core_next/domain/models/core_cart.h"
#include "core_next/domain/models/rbac.h"
#include "core_next/domain/usecases/core_refund_use_case.h"
#include "domain/models/core_next_sale_requests.h"

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;
class SalesEngineAdapter;

class CoreNextSalesBridge
{
public:
    // Throws what the checkout refused as StateError "CoreNext satış motoru hatası: …"; the
    // cut-off refusal, a second sale while one runs and a product missing from the catalogue
    // reach the caller as they are.
    static CoreNextSaleExecutor createSaleExecutor(std::shared_ptr<CoreAppDatabase> database,
                                                   std::shared_ptr<SalesEngineAdapter> adapter);
    static CoreNextRefundExecutor createRefundExecutor(std::shared_ptr<CoreAppDatabase> database);

    // Owner, admin and manager by their English or plain Turkish names; anything else, and no
    // role at all, is a cashier.
    static AppRole mapRole(const std::optional<QString> &roleName);

    // The cart line of a legacy line for a stored product: pieces rounded into 1..1e9, weighed
    // goods from kilograms into whole grams, at the line's own price when it has one.
    static CoreCartItem cartLine(const SaleItemInput &line, const ProductEntity &product);
    // The payment parts of the request over a net total of `netTotal` kuruş.
    static QList<PaymentSplitEntity> paymentSplits(const CoreNextSaleRequest &request,
                                                   MoneyCents netTotal,
                                                   const std::optional<CustomerEntity> &customer);
    // The refund request of a return; weighed goods of the sale come back in grams.
    static RefundRequest refundRequest(CoreAppDatabase &database, const CoreNextRefundRequest &request);
};

} // namespace korvane::core_next
