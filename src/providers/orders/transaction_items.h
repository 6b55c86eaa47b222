#pragma once

#include "domain/repositories/i_product_repository.h"
#include "domain/repositories/i_sale_repository.h"
#include "platform/container/container.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

// The items of an order by its id; none when there is no such order. The orders core puts its
// order repository behind it; until then no order is ever found.
using OrderItemsLookup = std::function<std::optional<QList<Json>>(const QString &orderId)>;

extern const Provider<OrderItemsLookup> orderItemsLookupProvider;

// The items behind a ledger row's reference as {"name", "quantity", "unit_price"} maps: the
// order's when the reference may name one and it has items, else the sale's, else none. An item
// without a name is named after its product, which may no longer exist.
QList<Json> transactionItems(const QString &referenceId,
                             const OrderItemsLookup &orders,
                             ISaleRepository &sales,
                             IProductRepository &products);

} // namespace korvane
