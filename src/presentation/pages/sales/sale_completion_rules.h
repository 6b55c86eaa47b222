#pragma once

#include "domain/models/product_entity.h"
#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/models/sales_flow_state.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The decisions of a counter sale's completion, taken from one snapshot of the cart. They use
// no widgets and no services, so every method's figures can be checked from a table of carts.
struct SaleCompletionRules
{
    // The notice a cart change or the completion shows while the cut-off lock stops writes.
    static QString maintenanceNotice(const QString &actionName);

    // Why the cart cannot be completed as it stands (empty, credit without a customer, a mixed
    // split that leaves credit without a customer), or none.
    static std::optional<QString> refusal(const SalesFlowState &cart);

    // The part paid by card, in lira: the total for "card", the card part for "karma".
    static double cardAmount(const SalesFlowState &cart);

    // One line per cart entry in cart order; an entry whose product record is missing counts
    // nothing in the total, so it is not sold either.
    static QList<SaleItemInput> lines(const SalesFlowState &cart);

    // What the sale records as paid: nothing on credit, cash applied plus card for a mixed
    // split, the total otherwise (the change handed back is not income).
    static double paidAmount(const SalesFlowState &cart);

    // The metadata stored with the sale. `cardMetadata` is the terminal's approval or the manual
    // card entry, present exactly when a card part is paid.
    static std::optional<Json> terminalMetadata(const SalesFlowState &cart,
                                                const std::optional<Json> &cardMetadata);

    // The payment figures the receipt prints beside the total, or none.
    static std::optional<Json> receiptBreakdown(const SalesFlowState &cart);

    // The receipt's lines from the recorded sale; a name the sale lacks comes from `known`
    // products, then the product id, then "Ürün".
    static QList<Json> receiptLines(const SaleEntity &sale, const QList<ProductEntity> &known);

    // "Satış kaydedildi (₺150.00)".
    static QString recordedNotice(const SaleEntity &sale);
};

} // namespace korvane
